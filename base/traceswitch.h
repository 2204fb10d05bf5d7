// TraceSwitch: the entry trace "## NAME()." that every class of the terminal writes to the Qt
// debug channel when one of its operations starts, with one switch per class.
//
// Contract:
// - Each class that traces owns one TraceSwitch (a static object in its source file) and writes
//   its entry traces through it only: enter("name") writes exactly "## name()." through qDebug
//   when the switch is on, nothing when it is off.
// - A switch is on when it is made. A class that offers a process-wide switch of its own
//   (SDKWrapper::setTraceEnabled, DbAccess::setQuiet) sets its TraceSwitch from there; that
//   class's other debug texts test isEnabled() so that one switch silences all of them.
// - The name is a text that stays as it is for the life of the process (a literal, __func__): its
//   trace text is made once per name and thread and found again by the name's address.
// - Switching is safe from any thread; set it before the first use of the class, so no trace of
//   a call under way is cut in two.
// - Traces with arguments ("## WAIT : eventCode= 0") are the caller's own texts, not entries.
#ifndef TRACESWITCH_H
#define TRACESWITCH_H

#include <atomic>

class TraceSwitch
{
public:
    constexpr TraceSwitch() = default;
    TraceSwitch(const TraceSwitch &) = delete;
    TraceSwitch &operator=(const TraceSwitch &) = delete;

    void setEnabled(bool enabled) { on.store(enabled, std::memory_order_relaxed); }
    bool isEnabled() const { return on.load(std::memory_order_relaxed); }

    // "## name()." on the Qt debug channel while the switch is on.
    void enter(const char *name) const;

private:
    std::atomic<bool> on{true};
};

// The entry trace of the function it stands in, named by the compiler (__func__).
#define TQ_TRACE_ENTRY(traceSwitch) (traceSwitch).enter(__func__)

#endif // TRACESWITCH_H
