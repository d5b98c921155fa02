/*
 * Holds the state that decides whether a modal question shows a window or takes a prepared answer.
 * After BeginScript, pushed answers are used up in the order they were pushed while Ask records
 * the requests. The state is static and has no lock, so the whole program shares one script.
 */
#include "ui/framework/ModalSeam.h"

#include "res/ResourceIds.h"
#include "ui/framework/Text.h"

namespace fw {

bool ModalSeam::scripted_ = false;
std::deque<ModalAnswer> ModalSeam::answers_;
std::vector<ModalRequest> ModalSeam::requests_;
int ModalSeam::unanswered_ = 0;

void ModalSeam::BeginScript() {
    // Answers must be pushed after this call, which discards those already queued.
    scripted_ = true;
    answers_.clear();
    requests_.clear();
    unanswered_ = 0;
}

void ModalSeam::EndScript() {
    scripted_ = false;
    answers_.clear();
    requests_.clear();
    unanswered_ = 0;
}

bool ModalSeam::Scripted() { return scripted_; }

void ModalSeam::Push(ModalAnswer answer) { answers_.push_back(std::move(answer)); }

const std::vector<ModalRequest>& ModalSeam::Requests() { return requests_; }

void ModalSeam::ClearRequests() { requests_.clear(); }

size_t ModalSeam::PendingAnswers() { return answers_.size(); }

int ModalSeam::Unanswered() { return unanswered_; }

ModalAnswer ModalSeam::Ask(const ModalRequest& request, const ModalAnswer& fallback,
                           const std::function<ModalAnswer()>& show) {
    // Outside a script nothing is recorded and queued answers are not touched.
    if (!scripted_) return show();
    requests_.push_back(request);
    if (answers_.empty()) {
        ++unanswered_;
        return fallback;
    }
    ModalAnswer answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
}

ModalAnswer ModalSeam::AskDialog(QDialog* window, int templateId, const std::function<int()>& shownResult) {
    ModalRequest request;
    request.kind = ModalKind::Dialog;
    request.owner = window->parentWidget();
    request.window = window;
    request.caption = FromQ(window->windowTitle());
    request.templateId = templateId;
    ModalAnswer fallback;
    fallback.result = IDCANCEL;
    // In a script exec is not called, and an act in the answer is returned without being run: that
    // is left to the caller.
    return Ask(request, fallback, [&]() {
        // The return value of exec is not used; shownResult is asked once the loop has ended.
        window->exec();
        ModalAnswer shown;
        shown.result = shownResult();
        return shown;
    });
}

}  // namespace fw
