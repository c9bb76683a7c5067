// A box that draws its caption from its own left edge. FLTK's boxes draw a
// left-aligned caption three pixels inside, so that a box sized to its
// text would end its text past its right edge.
#pragma once

#include <FL/Fl_Box.H>

class LabelBox : public Fl_Box {
public:
    LabelBox(int x, int y, int w, int h, const char* label = nullptr) : Fl_Box(x, y, w, h, label) {}
    void draw() override
    {
        draw_box();
        draw_label(x(), y(), w(), h(), align());
    }
};
