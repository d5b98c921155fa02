#pragma once
// A window as the engine sees it: something it may hide and show again. The
// user interface supplies the real one; the engine never includes a toolkit.

namespace platform {

class WindowHandle {
public:
    virtual ~WindowHandle() = default;
    virtual void Hide() = 0;        // like SW_HIDE
    virtual void ShowNormal() = 0;  // like SW_SHOWNORMAL
};

}  // namespace platform
