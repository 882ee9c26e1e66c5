#pragma once

// The Task Scheduler 2.0 objects behind TaskScheduler.h: the service, and a task's definition as
// built before it is registered, whose parts can be read back where the scheduler stores no
// definition (Wine's).

#include "integration/TaskScheduler.h"
#include "integration/win32/ComObject.h"

#include <windows.h>
#include <oleauto.h>
#include <taskschd.h>

#include <string>
#include <string_view>

namespace kestrio {

// One owner per BSTR: made from text, or handed out by the system through Put().
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(const std::wstring& text);
    explicit Bstr(std::string_view text);
    ~Bstr() { SysFreeString(FText); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR Get() const { return FText; }
    operator BSTR() const { return FText; }
    BSTR* Put();

private:
    BSTR FText = nullptr;
};

// The current user's scheduler, connected, and its root folder. ETaskSchedulerError on failure.
struct TTaskScheduler {
    TTaskScheduler();

    ScopedCom com;
    ComPtr<ITaskService> service;
    ComPtr<ITaskFolder> root;
};

// A new definition and what was put into it.
struct TTaskDefinitionParts {
    ComPtr<ITaskDefinition> definition;
    ComPtr<ITrigger> logon; // none where the scheduler has no logon triggers (Wine's)
    ComPtr<ITrigger> hourly;
    ComPtr<IExecAction> program;
};

TTaskDefinitionParts NewTaskDefinition(ITaskService& service, const AutoUpdateTaskDefinition& task);

} // namespace kestrio
