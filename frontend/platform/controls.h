// Components and controls of the desktop layer, drawn with FLTK. Each
// control wraps one FLTK widget; the widget belongs to its parent's widget
// group, the wrapper to the form that owns it. Positions are given relative
// to the parent's client area, as in a form definition.
#pragma once

#include "sysutils.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

class Fl_Widget;
class Fl_Group;
class Fl_Box;
class Fl_Input;
class Fl_Button;
class Fl_Check_Button;
class Fl_Tabs;
class Fl_Text_Display;
class Fl_Text_Buffer;

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
using TEventHandler = std::variant<std::monostate, TNotifyEvent, TKeyPressEvent, TCloseQueryEvent>;

// Whoever shows the exceptions that leave event handlers (the application).
class TErrorReporter {
public:
    virtual ~TErrorReporter() = default;
    virtual void ShowException(const Exception& error) = 0;
};

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* Owner) : owner_(Owner) {}
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }

    // Sets a property or binds an event by name, as a form definition
    // does; an unknown name raises Exception.
    virtual void SetProperty(const std::string& property, const std::string& value);
    virtual void SetEvent(const std::string& event, const TEventHandler& handler);

protected:
    // Runs an event handler. An exception that leaves it is shown by the
    // first owner that reports errors and goes no further; without such an
    // owner it propagates.
    void RunHandler(const std::function<void()>& handler);

private:
    TComponent* owner_;
    std::string name_;
};

class TWinControl;

class TControl : public TComponent {
public:
    explicit TControl(TComponent* Owner) : TComponent(Owner) {}

    TWinControl* Parent() const { return parent_; }
    Fl_Widget* Widget() const { return widget_; }
    int Left() const { return left_; }
    int Top() const { return top_; }
    void SetBounds(int left, int top, int width, int height);
    bool Enabled() const;
    // A control keeps the focus while it is disabled, as on the form's own
    // platform: FLTK moves the focus away from a widget it deactivates, and
    // the control takes it back when it is enabled again, unless the focus
    // has moved on meanwhile.
    void SetEnabled(bool enabled);
    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int order) { tabOrder_ = order; }
    // The caption of a label, button, box or sheet, the text of an edit.
    virtual void SetText(const std::string& text);
    virtual void SetFont(int face, int size);

protected:
    // Hands the widget to the parent's group, which then owns it.
    void Attach(TWinControl* parent, Fl_Widget* widget);

private:
    TWinControl* parent_ = nullptr;
    Fl_Widget* widget_ = nullptr;
    // The widget (or the one inside it) that had the focus when the control
    // was disabled, and where FLTK put the focus instead.
    struct FocusWhileDisabled {
        Fl_Widget* widget = nullptr;
        Fl_Widget* instead = nullptr;
    };
    FocusWhileDisabled focusWhileDisabled_;
    int left_ = 0, top_ = 0;
    int tabOrder_ = -1;
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* Owner) : TControl(Owner) {}
    virtual Fl_Group* Group() const = 0;
    // Window coordinates of the point that children's positions count from.
    virtual int ClientOriginX() const;
    virtual int ClientOriginY() const;
    // Orders the children for keyboard focus by their tab order.
    void ApplyTabOrder();
};

class TLabel : public TControl {
public:
    TLabel(TComponent* Owner, TWinControl* parent);
    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    void SetText(const std::string& text) override { SetCaption(text); }
    // Fits the label's size to its caption (needs the display).
    void AutoSize();

private:
    std::string caption_;
};

class TEdit : public TControl {
public:
    TEdit(TComponent* Owner, TWinControl* parent);
    std::string Text() const;
    void SetText(const std::string& text) override;
    void SetFont(int face, int size) override;
    void SetEvent(const std::string& event, const TEventHandler& handler) override;
    TKeyPressEvent OnKeyPress;

    // Offers a typed character to OnKeyPress; returns the character to
    // insert, or '\0' when the handler discarded it.
    char OfferKey(char key);

private:
    Fl_Input* input_;
};

class TButton : public TControl {
public:
    TButton(TComponent* Owner, TWinControl* parent);
    void SetEvent(const std::string& event, const TEventHandler& handler) override;
    void Click();
    TNotifyEvent OnClick;
};

class TCheckBox : public TControl {
public:
    TCheckBox(TComponent* Owner, TWinControl* parent);
    bool Checked() const;
    void SetChecked(bool checked);
    void SetProperty(const std::string& property, const std::string& value) override;

private:
    Fl_Check_Button* box_;
};

class TGroupBox : public TWinControl {
public:
    TGroupBox(TComponent* Owner, TWinControl* parent);
    Fl_Group* Group() const override { return group_; }

private:
    Fl_Group* group_;
};

class TTabSheet;

class TPageControl : public TWinControl {
public:
    TPageControl(TComponent* Owner, TWinControl* parent);
    Fl_Group* Group() const override;
    TTabSheet* ActivePage() const;
    void SetActivePage(TTabSheet* page);
    void SetProperty(const std::string& property, const std::string& value) override;
    void AddPage(TTabSheet* page) { pages_.push_back(page); }

private:
    Fl_Tabs* tabs_;
    std::vector<TTabSheet*> pages_;
};

class TTabSheet : public TWinControl {
public:
    TTabSheet(TComponent* Owner, TPageControl* pages);
    Fl_Group* Group() const override { return sheet_; }
    int ClientOriginX() const override;
    int ClientOriginY() const override;

private:
    Fl_Group* sheet_;
};

class RichDisplay;
struct RichStyles;
struct TextRun;

// How a rich-text box draws one byte of its text: the font, its pixel size
// and whether it is underlined.
struct TShownFormat {
    int font = 0;
    int size = 0;
    bool underline = false;
    bool operator==(const TShownFormat& other) const
    {
        return font == other.font && size == other.size && underline == other.underline;
    }
};

class TRichEdit : public TControl {
public:
    TRichEdit(TComponent* Owner, TWinControl* parent);
    ~TRichEdit() override;
    // Loads rich text with its character formats, other files as plain
    // text; raises Exception naming the file and the reason when it cannot
    // be read.
    void LoadFromFile(const std::string& fileName);
    // Shows the runs, each in its format (a run without one in the box's
    // own font). Null characters are dropped. Should the runs hold more
    // distinct formats than the toolkit can tell apart, those past its
    // limit are shown in the plain format of rich text.
    void ShowRuns(const std::vector<TextRun>& runs);
    // How the box draws the byte at `position` of its text, as it was
    // handed to the toolkit.
    TShownFormat ShownFormat(int position) const;
    std::string Text() const;
    void SetText(const std::string& text) override;
    void SetFont(int face, int size) override;
    void SetProperty(const std::string& property, const std::string& value) override;

private:
    // The form deletes its widgets before its components, so the buffer
    // outlives the display that shows it.
    std::unique_ptr<Fl_Text_Buffer> buffer_;
    std::unique_ptr<RichStyles> styles_;   // the style buffer and table
    RichDisplay* display_;
};

enum TOpenOption { ofHideReadOnly, ofNoChangeDir, ofFileMustExist, ofEnableSizing };

// The file-open dialog; not a control, it shows only while it runs.
class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* Owner) : TComponent(Owner) {}
    std::set<TOpenOption> Options;
    // Shows the dialog, starting from the file chosen last; true when the
    // user confirmed a file, which FileName() then gives in full.
    bool Execute();
    const std::string& FileName() const { return fileName_; }
    void SetProperty(const std::string& property, const std::string& value) override;

private:
    std::string fileName_;
};
