#pragma once
// Command routing by id: each target keeps a map from command id to handler; a
// frame offers a command to its active view, then to itself, then to the application.

#include <functional>
#include <map>
#include <string>

namespace fw {

class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Runs the handler of id when this target (or, in an override, a target it routes
    // to) has one; true when the command was handled.
    virtual bool OnCmdMsg(int id);

protected:
    // One entry of the target's command map; a later entry for the same id replaces it.
    void MapCommand(int id, std::function<void()> handler);

private:
    std::map<int, std::function<void()>> handlers_;
};

// The application object: the end of every command route.
class CWinApp : public CCmdTarget {
public:
    CWinApp();
    ~CWinApp() override;

    // The application title (string 57344): caption of message boxes.
    std::string appName;
};

// The one application object, or nullptr when there is none.
CWinApp* AfxGetApp();

}  // namespace fw
