/*
 * Turns a command line into text for standard output, messages for standard error and an exit
 * code, and leaves the printing to the caller. run_viewer parses the options, then reads each
 * file, decodes it for the chosen privilege, reports its damaged parts and keeps the screen.
 * Rendering starts only after the last file is loaded, since the HTML form takes the screens in
 * one call. A file that cannot be read sets exit code 1 without stopping the rest.
 */
#include "view/viewer.h"

#include <optional>

#include "base/version.h"
#include "platform/file.h"
#include "view/display_reader.h"
#include "view/priv_names.h"
#include "view/render_ansi.h"
#include "view/render_html.h"
#include "view/render_text.h"

namespace velmor {
namespace {

constexpr char kUsage[] =
    "Usage: velmor-view [OPTION]... FILE...\n"
    "Shows Maximus display files (CP437 with AVATAR codes) as the BBS shows them.\n"
    "\n"
    "  --priv WORD   privilege of the caller who looks (default normal): twit a1\n"
    "                disgrace limited normal worthy privil favored extra clerk\n"
    "                asstsysop a2 sysop hidden\n"
    "  --ansi        ANSI colours and UTF-8 (default on a terminal)\n"
    "  --text        plain UTF-8 text (default otherwise)\n"
    "  --html        a standalone HTML page\n"
    "  --page N      only page N of each file\n"
    "  --help        this text\n"
    "  --version     the version\n";

// Described skips per file; the rest are counted.
constexpr size_t kShownSkips = 10;

enum class Form { kDefault, kAnsi, kText, kHtml };

struct Options {
  int priv = 2;
  Form form = Form::kDefault;
  // 0 means no page was chosen; the parser refuses a 0 from the user, so the two cannot be
  // confused.
  size_t page = 0;
  std::vector<std::string> files;
  bool help = false;
  bool version = false;
};

// The options, or none with the complaint in `err`.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& err) {
  Options o;
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" and an empty argument are too short to be options and count as file names, as
    // does whatever follows "--".
    if (options_end || a.size() < 2 || a[0] != '-') {
      o.files.push_back(a);
      continue;
    }
    std::string name = a;
    std::optional<std::string> value;
    size_t eq = a.find('=');
    // Splits at the first '=', so "--priv=sysop" becomes the name "--priv" and the value "sysop".
    if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
    }
    // An attached value wins, even an empty one. Otherwise the next argument is consumed by
    // advancing the loop's own i, which keeps it from being read again as a file or option;
    // "--priv --text" therefore takes "--text" as the privilege.
    auto take_value = [&]() -> std::optional<std::string> {
      if (value) return value;
      if (i + 1 < args.size()) return args[++i];
      err += "velmor-view: " + name + " needs a value\n";
      return std::nullopt;
    };
    if (name == "--") {
      options_end = true;
    } else if (name == "--ansi") {
      o.form = Form::kAnsi;
    } else if (name == "--text") {
      o.form = Form::kText;
    } else if (name == "--html") {
      o.form = Form::kHtml;
    } else if (name == "--help" || name == "-h") {
      o.help = true;
    } else if (name == "--version") {
      o.version = true;
    } else if (name == "--priv") {
      std::optional<std::string> v = take_value();
      if (!v) return std::nullopt;
      std::optional<int> level = priv_of_word(*v);
      if (!level) {
        err += "velmor-view: unknown privilege '" + *v + "'; one of: " +
               std::string(priv_words()) + "\n";
        return std::nullopt;
      }
      o.priv = *level;
    } else if (name == "--page") {
      std::optional<std::string> v = take_value();
      if (!v) return std::nullopt;
      size_t n = 0;
      // At most six digits pass, so an accepted n is no more than 999999. A longer value may wrap
      // in the loop below, but ok is already false by then.
      bool ok = !v->empty() && v->size() < 7;
      for (char c : *v) {
        if (c < '0' || c > '9') ok = false;
        else n = n * 10 + static_cast<size_t>(c - '0');
      }
      if (!ok || n == 0) {
        err += "velmor-view: --page needs a page number from 1, not '" + *v + "'\n";
        return std::nullopt;
      }
      o.page = n;
    } else {
      err += "velmor-view: unknown option " + a + "\n";
      return std::nullopt;
    }
  }
  return o;
}

// The whole file, or none.
std::optional<std::string> read_whole(const std::string& path) {
  // A directory counts as unreadable before any attempt to open it.
  if (is_directory(path)) return std::nullopt;
  std::optional<File> f = open_file(path, OpenMode::kRead, Share::kDenyNone);
  if (!f) return std::nullopt;
  std::string bytes;
  char buf[65536];
  for (;;) {
    size_t n = f->read(buf, sizeof buf);
    bytes.append(buf, n);
    // A short read marks the end. A file of exactly 65536 bytes fills the buffer once and needs a
    // second read, which returns 0.
    if (n < sizeof buf) break;
  }
  return bytes;
}

// Describes the first skips and counts the remainder from skipped_count, the total: with 12 skips
// and at least ten notes, ten are described and "2 more pieces skipped" follows.
void report_skips(const std::string& path, const Screen& screen, size_t size,
                  std::string& err) {
  if (screen.skipped_count == 0) return;
  for (size_t i = 0; i < screen.skipped.size() && i < kShownSkips; ++i) {
    const SkipNote& s = screen.skipped[i];
    err += "velmor-view: " + path + ": offset " + std::to_string(s.offset) + ": " + s.what +
           ", skipped\n";
  }
  if (screen.skipped_count > kShownSkips) {
    err += "velmor-view: " + path + ": " + std::to_string(screen.skipped_count - kShownSkips) +
           " more pieces skipped\n";
  }
  // A text or binary file that is no display file shows itself by its many
  // control bytes.
  if (screen.skipped_count >= 8 && screen.skipped_count * 32 > size) {
    err += "velmor-view: " + path + ": does not look like a display file\n";
  }
}

}  // namespace

ViewerResult run_viewer(const std::vector<std::string>& args, bool terminal) {
  ViewerResult r;
  std::optional<Options> o = parse_options(args, r.err);
  // Parsing errors come before help and version, so "--help" beside an unknown option still ends
  // with exit code 2.
  if (!o) {
    r.err += "Try 'velmor-view --help'.\n";
    r.exit_code = 2;
    return r;
  }
  if (o->help) {
    r.out = kUsage;
    return r;
  }
  if (o->version) {
    r.out = version_line("velmor-view");
    return r;
  }
  if (o->files.empty()) {
    r.err = "velmor-view: no file given\nTry 'velmor-view --help'.\n";
    r.exit_code = 2;
    return r;
  }
  Form form = o->form;
  if (form == Form::kDefault) form = terminal ? Form::kAnsi : Form::kText;

  std::vector<NamedScreen> screens;
  for (const std::string& path : o->files) {
    std::optional<std::string> bytes = read_whole(path);
    if (!bytes) {
      r.err += "velmor-view: cannot read " + path + "\n";
      r.exit_code = 1;
      continue;
    }
    Screen screen = read_display(*bytes, o->priv);
    report_skips(path, screen, bytes->size(), r.err);
    // Only a message: the exit code stays as it was and the screen is still kept for rendering.
    if (o->page > screen.pages.size()) {
      r.err += "velmor-view: " + path + " has " + std::to_string(screen.pages.size()) +
               (screen.pages.size() == 1 ? " page" : " pages") + "\n";
    }
    // The screen is moved away here, so the skip report and page check must come first.
    screens.push_back(NamedScreen{path, std::move(screen)});
  }

  if (form == Form::kHtml) {
    // When no file could be read, the output stays empty instead of holding a page without
    // screens.
    if (!screens.empty()) r.out = render_html(screens, o->page);
    return r;
  }
  for (const NamedScreen& s : screens) {
    // Goes by the files named, not those read, so a single readable file out of two still gets its
    // heading.
    if (o->files.size() > 1) {
      if (!r.out.empty()) r.out += '\n';
      r.out += "==> " + s.name + " <==\n";
    }
    r.out += form == Form::kAnsi ? render_ansi(s.screen, o->page)
                                 : render_text(s.screen, o->page);
  }
  return r;
}

}  // namespace velmor
