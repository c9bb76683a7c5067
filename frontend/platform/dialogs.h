// The modal dialogs of the desktop layer: the error box, the message
// dialog with Yes and No, and the directory chooser.
#pragma once

#include <set>
#include <string>

class TWinControl;

// The application title, the caption of message boxes.
void SetApplicationTitle(const std::string& title);
const std::string& ApplicationTitle();

// The standard error box: caption, message, an error icon and an OK button.
void ShowErrorBox(const std::string& caption, const std::string& message);

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel };
using TMsgDlgButtons = std::set<TMsgDlgBtn>;
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// A message box with the given buttons, captioned with the application
// title; returns the button pressed. A box without Cancel cannot be closed
// any other way.
TModalResult MessageDlg(const std::string& message, TMsgDlgType type, const TMsgDlgButtons& buttons,
                        int helpContext);

enum TSelectDirExtOpt { sdNewUI };
using TSelectDirExtOpts = std::set<TSelectDirExtOpt>;

// The folder chooser: true when the user confirmed, and then `directory`
// holds the chosen directory as a full path without a trailing separator
// (the root keeps its one "/"). `root` "\\" or "/" means the whole file
// system; only directories can be chosen.
bool SelectDirectory(const std::string& caption, const std::string& root, std::string& directory,
                     const TSelectDirExtOpts& options, TWinControl* parent);

// The directory chooser's answer in the form SelectDirectory gives it.
std::string WithoutTrailingSeparator(const std::string& directory);
