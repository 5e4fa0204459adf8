// Recording a call's minutes in the node's usage file: spread over the
// hours from the hour the call began, a missing file begun as a new one, a
// short one reset.
#ifndef VELMOR_INTAKE_USAGE_RECORD_H_
#define VELMOR_INTAKE_USAGE_RECORD_H_

#include "formats/usage_file.h"

namespace velmor {

// Spreads a call's minutes over the hours of `image` from hour:minute of
// day slot `start_slot` on, moving to the slot before at each midnight, and
// adds the "  Day[%d]" and "  Hr[%d,%ld]+=%d" pieces to the open log line.
// Minutes that would fall in slot 0 (tomorrow) or beyond slot 90 are not
// added. Without `log_pieces` nothing is logged (calls taken in by the
// thousand).
void spread_minutes(UsageImage& image, int start_slot, int hour, int minute, int minutes,
                    bool log_pieces = true);

enum class UsagePrepared {
  kNothing,  // nothing to record: a length outside 0..1440, or 0 minutes
  kImage,    // `image` is the node's file with the call's minutes added
  kFailed,   // the file could not be read (logged)
};

// The node's usage image with a call's minutes added, logged as the call is
// recorded (the pieces only with `log_pieces`): a missing file is begun as a
// new one, a short one reset with the "resetting!" line. `created` tells
// that the file did not exist.
UsagePrepared prepare_usage(int node, int start_slot, int hour, int minute, int minutes,
                            UsageImage& image, bool& created, bool log_pieces = true);

// prepare_usage, then the image written over the file (or a new file made).
// The usage reports use it with no minutes to make a missing file.
void record_usage(int start_slot, int hour, int minute, int minutes, int node);

}  // namespace velmor

#endif  // VELMOR_INTAKE_USAGE_RECORD_H_
