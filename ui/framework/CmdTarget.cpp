#include "ui/framework/CmdTarget.h"

#include "res/Resources.h"

namespace fw {

bool CCmdTarget::OnCmdMsg(int id) {
    auto it = handlers_.find(id);
    if (it == handlers_.end()) return false;
    // A handler may replace the map entry it runs from; keep the function alive.
    std::function<void()> handler = it->second;
    handler();
    return true;
}

void CCmdTarget::MapCommand(int id, std::function<void()> handler) { handlers_[id] = std::move(handler); }

namespace {
CWinApp* theApp = nullptr;
}

CWinApp::CWinApp() : appName(res::String(AFX_IDS_APP_TITLE)) {
    if (!theApp) theApp = this;
}

CWinApp::~CWinApp() {
    if (theApp == this) theApp = nullptr;
}

CWinApp* AfxGetApp() { return theApp; }

}  // namespace fw
