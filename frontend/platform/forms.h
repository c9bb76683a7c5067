// Forms, their definitions kept as data, and the application object.
#pragma once

#include "controls.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>

class Fl_Window;

constexpr int kNotSet = -1;

struct TEventBinding {
    const char* event;     // "OnClick", "OnKeyPress", "OnCreate", "OnCloseQuery"
    const char* handler;   // name of a published method of the form
};

struct TPropertyValue {
    const char* property;
    const char* value;
};

// One control of a form definition. Position and size count within the
// parent's client area; a size left at kNotSet lets the control size
// itself (labels fit their captions).
struct TControlDefinition {
    const char* className;
    const char* name;
    const char* parent;   // "" for the form itself
    int left, top, width, height;
    const char* text;     // caption or text; nullptr leaves it empty
    int tabOrder;         // kNotSet for controls that take no focus
    std::vector<TPropertyValue> properties;
    std::vector<TEventBinding> events;
};

struct TFormDefinition {
    const char* caption;
    int left, top, clientWidth, clientHeight;
    const char* borderStyle;   // "bsSingle": fixed size
    const char* color;         // "clBtnFace"
    const char* fontName;
    int fontHeight;            // negative: pixels
    bool oldCreateOrder;       // false: OnCreate runs after the constructor
    std::vector<TEventBinding> events;
    std::vector<TControlDefinition> controls;
};

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* Owner);
    // Builds a form without reading a definition.
    TForm(TComponent* Owner, int Dummy);
    ~TForm() override;

    Fl_Group* Group() const override;
    int ClientOriginX() const override { return 0; }
    int ClientOriginY() const override { return 0; }
    std::string Caption() const;
    void SetText(const std::string& caption) override;
    void Show();
    // Asks OnCloseQuery and closes the form unless it refuses.
    void Close();
    bool Closed() const { return closed_; }
    // Moves the focus to the next (or previous) control of the tab order,
    // wrapping at the ends; from outside the tab order it goes to the
    // first (or last).
    void SelectNext(bool forward);
    // Enter on the focused control (the form has no default button): a
    // push button is pressed, as by Space; an edit offers the key to its
    // key-press event as a line end and types nothing; other controls do
    // nothing with it. The focus stays where it is.
    void PressEnter();
    // The controls that Tab visits, in order: those shown and enabled.
    std::vector<Fl_Widget*> TabStops() const;
    // Raises OnCreate; the application calls it once the constructor is done.
    void AfterConstruction();

    TNotifyEvent OnCreate;
    TCloseQueryEvent OnCloseQuery;

protected:
    // Creates every control of the definition, assigns each to the
    // published field of its name and binds its events to the published
    // methods of the names given.
    void LoadDefinition(const TFormDefinition& definition);
    virtual bool AssignField(const std::string& name, TComponent* component);
    virtual TEventHandler FindMethod(const std::string& name);

private:
    TComponent* CreateComponent(const TControlDefinition& row);
    TWinControl* FindParent(const std::string& name) const;
    void LoadControl(const TControlDefinition& row, int fontFace, int fontSize);
    void CloseRequested();

    std::unique_ptr<Fl_Window> window_;
    std::vector<std::unique_ptr<TComponent>> components_;
    bool closed_ = false;
};

// ---- Published fields and methods, bound by name from a definition.

template <class Form>
struct TPublishedField {
    const char* name;
    std::function<bool(Form&, TComponent*)> assign;
};

template <class Form, class Control>
TPublishedField<Form> Published(const char* name, Control* Form::*field)
{
    return {name, [field](Form& form, TComponent* component) {
                Control* typed = dynamic_cast<Control*>(component);
                if (typed != nullptr) form.*field = typed;
                return typed != nullptr;
            }};
}

template <class Form>
using TMethodPointer = std::variant<void (Form::*)(TObject*), void (Form::*)(TObject*, char&),
                                    void (Form::*)(TObject*, bool&)>;

template <class Form>
struct TPublishedMethod {
    const char* name;
    TMethodPointer<Form> method;
};

template <class Form>
bool AssignPublishedField(Form& form, const std::vector<TPublishedField<Form>>& fields,
                          const std::string& name, TComponent* component)
{
    for (const TPublishedField<Form>& field : fields)
        if (name == field.name) return field.assign(form, component);
    return false;
}

template <class Form>
TEventHandler BindPublishedMethod(Form& form, const std::vector<TPublishedMethod<Form>>& methods,
                                  const std::string& name)
{
    Form* self = &form;
    for (const TPublishedMethod<Form>& entry : methods) {
        if (name != entry.name) continue;
        if (auto m = std::get_if<void (Form::*)(TObject*)>(&entry.method))
            return TNotifyEvent([self, m = *m](TObject* s) { (self->*m)(s); });
        if (auto m = std::get_if<void (Form::*)(TObject*, char&)>(&entry.method))
            return TKeyPressEvent([self, m = *m](TObject* s, char& k) { (self->*m)(s, k); });
        if (auto m = std::get_if<void (Form::*)(TObject*, bool&)>(&entry.method))
            return TCloseQueryEvent([self, m = *m](TObject* s, bool& c) { (self->*m)(s, c); });
    }
    return TEventHandler();
}

// ---- The application object.

class TApplication : public TComponent, public TErrorReporter {
public:
    TApplication() : TComponent(nullptr) {}

    void Initialize();
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title);
    // Creates a form of the given class, owned by the application, into
    // `reference`; the first form created is the main form.
    template <class Form>
    void CreateForm(Form*& reference)
    {
        auto form = std::make_unique<Form>(this);
        reference = form.get();
        TForm* created = form.get();
        forms_.push_back(std::move(form));
        if (mainForm_ == nullptr) mainForm_ = created;
        created->AfterConstruction();
    }
    // Shows the main form and handles events until it closes.
    void Run();
    // The standard error box: the title as caption, the message, an error
    // icon and an OK button.
    void ShowException(const Exception& error) override;
    // The full path of the running program file.
    std::string ExeName() const;

private:
    std::string title_;
    std::vector<std::unique_ptr<TForm>> forms_;
    TForm* mainForm_ = nullptr;
};
