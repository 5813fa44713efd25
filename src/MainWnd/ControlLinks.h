#pragma once
// The engine's views of the skin controls: it sets bars and buttons through
// these, on the GUI thread, and never sees a Qt type.
#include "DownloaderThread/Controls.h"
#include "Skin/ALProgressBar.h"
#include "Skin/ImgBtn.h"

class TBarLink : public IProgressBar {
public:
    explicit TBarLink(TALProgressBar &bar) : bar_(bar) {}
    void SetPosition(std::int64_t position) override { bar_.SetPosition(position); }
    void SetMax(std::int64_t max) override { bar_.SetMax(max); }
    std::int64_t Position() const override { return bar_.Position(); }
    std::int64_t Max() const override { return bar_.Max(); }

private:
    TALProgressBar &bar_;
};

class TButtonLink : public IButton {
public:
    explicit TButtonLink(TImgBtn &button) : button_(button) {}
    void SetEnabled(bool enabled) override { button_.SetEnabled(enabled); }
    bool Enabled() const override { return button_.Enabled(); }

private:
    TImgBtn &button_;
};
