// Message boxes with scripted answers, each logged.
#include <deque>

#include "machine/machine.h"
#include "user32/dialog_messagebox.h"

namespace sim {

// Answers each message box from a queue of scripted button ids kept on the current machine, beside
// a log of the boxes shown. Scripted answers join the back of the queue; MessageBoxA takes one
// from the front per box, accepts it only if the box's type has that button, and logs the outcome
// either way. Clearing the log leaves queued answers in place.
struct MessageBoxes {
  explicit MessageBoxes(Machine&) {}
  std::deque<int> answers;
  std::vector<MessageBoxRecord> log;
};

static MessageBoxes& boxes() { return Machine::current().part<MessageBoxes>(); }

void ScriptMessageBoxAnswer(int answer) { boxes().answers.push_back(answer); }
size_t PendingMessageBoxAnswers() { return boxes().answers.size(); }
const std::vector<MessageBoxRecord>& MessageBoxLog() { return boxes().log; }
void ClearMessageBoxLog() { boxes().log.clear(); }

// The buttons of each box type, left to right.
struct BoxButtons {
  UINT type;
  int buttons[3];
  int count;
};
static constexpr BoxButtons boxButtons[] = {
    {MB_OK, {IDOK}, 1},
    {MB_OKCANCEL, {IDOK, IDCANCEL}, 2},
    {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, 3},
    {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, 3},
    {MB_YESNO, {IDYES, IDNO}, 2},
    {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, 2},
};

}  // namespace sim

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  using namespace sim;
  const BoxButtons* kind = nullptr;
  for (const auto& b : boxButtons)
    if (b.type == (uType & MB_TYPEMASK)) kind = &b;
  // Returning here leaves the queue and the log untouched, so the waiting answer goes to the next
  // box.
  if (!kind || callFails("MessageBoxA")) return 0;
  int defIndex = static_cast<int>((uType & MB_DEFMASK) >> 8);
  // A default past the last button falls back to the first: MB_YESNO with MB_DEFBUTTON3 gives
  // index 2 with a count of 2, so IDYES.
  if (defIndex >= kind->count) defIndex = 0;
  MessageBoxRecord rec{
      hWnd, lpText ? lpText : "", lpCaption ? lpCaption : "Error", uType, kind->buttons[defIndex], false, false};
  auto& b = boxes();
  if (!b.answers.empty()) {
    int scripted = b.answers.front();
    // The answer is used up even when the box turns out not to offer it.
    b.answers.pop_front();
    rec.scripted = true;
    bool offered = false;
    for (int i = 0; i < kind->count; ++i) offered |= kind->buttons[i] == scripted;
    if (offered)
      rec.answer = scripted;
    else
      rec.answerRefused = true;
  }
  b.log.push_back(rec);
  return rec.answer;
}
