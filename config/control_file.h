// The control file "velmor.ctl": keywords, colours, texts, numbers and
// privilege rules read into the settings.
#ifndef VELMOR_CONFIG_CONTROL_FILE_H_
#define VELMOR_CONFIG_CONTROL_FILE_H_

namespace velmor {

// Reads "velmor.ctl" from the current directory on top of settings().
void read_control_file();

}  // namespace velmor

#endif  // VELMOR_CONFIG_CONTROL_FILE_H_
