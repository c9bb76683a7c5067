#include "toolkit.h"

#include <algorithm>
#include <iterator>

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Preferences.H>

// The layer reaches into FLTK 1.3's private state below (its option table,
// the mark that the table has been read, the file chooser's preferences).
// That state is particular to the release: the build stops on any other
// one rather than fill a table whose layout it does not know.
//
// FLTK 1.4 has a public switch for this, Fl_Preferences::file_access():
// called with Fl_Preferences::NONE before anything else, it keeps FLTK and
// its file chooser from reading or writing any preference file, and the
// options then take their defaults. On 1.4, call that and drop the private
// access here (PresetOptions and KeepFileChooserPreferencesUnwritten).
#if FL_MAJOR_VERSION != 1 || FL_MINOR_VERSION != 3
#error "frontend/platform/toolkit.cpp is written for FLTK 1.3: see the note above on FLTK 1.4"
#endif

namespace {

// FLTK reads its options (visible focus, text drag and drop, tooltips, the
// file chooser to use) from preference files the first time one is asked
// for, and writes those files back on the way: it creates
// ~/.fltk/fltk.org/fltk.prefs and, run as root, rewrites
// /etc/fltk/fltk.org/fltk.prefs. The program writes no file, and FLTK has
// no public way to set the options without that read. The language lets an
// explicit instantiation name a private member as its template argument;
// the friends below hand out FLTK's option table and its "read" mark that
// way, so that the layer can fill the table with FLTK's own defaults.
//
// FLTK's own file chooser (used where the desktop's is not installed)
// keeps its settings in ~/.fltk/fltk.org/filechooser.prefs and writes them
// whenever it opens. It is handed, the same way, preferences kept under
// /dev/null, a path where no directory can be made and so no file written.
unsigned char* OptionsRead();
unsigned char* Options();
Fl_Preferences** FileChooserPreferences();

template <unsigned char* Read, unsigned char (*Table)[Fl::OPTION_LAST], Fl_Preferences** Chooser>
struct ToolkitStorage {
    friend unsigned char* OptionsRead() { return Read; }
    friend unsigned char* Options() { return *Table; }
    friend Fl_Preferences** FileChooserPreferences() { return Chooser; }
};
template struct ToolkitStorage<&Fl::options_read_, &Fl::options_, &Fl_File_Chooser::prefs_>;

struct OptionDefault {
    Fl::Fl_Option option;
    unsigned char value;
};

// FLTK 1.3's options in the order of its table, each with the value FLTK
// takes when no preference file sets it.
constexpr OptionDefault kOptionDefaults[] = {
    {Fl::OPTION_ARROW_FOCUS, 0},    // the arrow keys stop at the ends of a text
    {Fl::OPTION_VISIBLE_FOCUS, 1},
    {Fl::OPTION_DND_TEXT, 1},
    {Fl::OPTION_SHOW_TOOLTIPS, 1},
    {Fl::OPTION_FNFC_USES_GTK, 1},
};

// Whether the defaults above name every option of FLTK's table once, in
// the table's order: a release that adds, drops or reorders options fails
// the build here rather than switch an option it does not know.
constexpr bool DefaultsMatchTheOptionTable()
{
    if (std::size(kOptionDefaults) != static_cast<std::size_t>(Fl::OPTION_LAST)) return false;
    for (int i = 0; i < Fl::OPTION_LAST; ++i)
        if (kOptionDefaults[i].option != i) return false;
    return true;
}
static_assert(DefaultsMatchTheOptionTable(), "FLTK's option table is not the one of FLTK 1.3");

void KeepFileChooserPreferencesUnwritten()
{
    static Fl_Preferences unwritable("/dev/null", "fltk.org", "filechooser");
    *FileChooserPreferences() = &unwritable;
}

// FLTK's defaults, as it takes them when no preference file sets them.
void PresetOptions()
{
    unsigned char* options = Options();
    for (const OptionDefault& entry : kOptionDefaults) options[entry.option] = entry.value;
    *OptionsRead() = 1;
}

void RegisterFaces()
{
    // The first character of an FLTK font name selects the style.
    Fl::set_font(FL_FREE_FONT, " Liberation Sans");
    Fl::set_font(FL_FREE_FONT + 1, "BLiberation Sans");
    Fl::set_font(FL_FREE_FONT + 2, "ILiberation Sans");
    Fl::set_font(FL_FREE_FONT + 3, "PLiberation Sans");
}

}  // namespace

void PrepareToolkit()
{
    static const bool prepared = [] {
        PresetOptions();
        KeepFileChooserPreferencesUnwritten();
        RegisterFaces();
        return true;
    }();
    static_cast<void>(prepared);
}

int FormFontFace(bool bold, bool italic)
{
    PrepareToolkit();
    return FL_FREE_FONT + (bold ? 1 : 0) + (italic ? 2 : 0);
}

int FormFontSize(int height) { return height < 0 ? -height : (height * 96 + 36) / 72; }

// Bounded before it is scaled: a help file may ask for any 32-bit size.
int HalfPointsToPixels(int halfPoints) { return (std::clamp(halfPoints, 1, 216) * 2 + 1) / 3; }
