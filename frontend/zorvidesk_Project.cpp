// The desktop program: one window with the engine's settings. It takes no
// command-line arguments of its own.
#include "platform/forms.h"
#include "zorvidesk.h"

int main()
{
    TApplication Application;
    try {
        try {
            Application.Initialize();
            Application.SetTitle("Zorvi");
            Application.CreateForm(Form1);
            Application.Run();
        } catch (const Exception&) {
            throw;
        } catch (...) {
            throw Exception("");
        }
    } catch (const Exception& exception) {
        Application.ShowException(exception);
    }
    return 0;
}
