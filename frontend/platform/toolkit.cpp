#include "toolkit.h"

#include <algorithm>

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Preferences.H>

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

void KeepFileChooserPreferencesUnwritten()
{
    static Fl_Preferences unwritable("/dev/null", "fltk.org", "filechooser");
    *FileChooserPreferences() = &unwritable;
}

// FLTK's defaults, as it takes them when no preference file sets them.
void PresetOptions()
{
    unsigned char* options = Options();
    for (int i = 0; i < Fl::OPTION_LAST; ++i) options[i] = 1;
    options[Fl::OPTION_ARROW_FOCUS] = 0;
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
