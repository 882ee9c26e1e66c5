#include "integration/TaskScheduler.h"
#include "integration/win32/ComObject.h"
#include "integration/win32/SystemError.h"
#include "integration/win32/TaskSchedulerCom.h"
#include "integration/win32/WideText.h"

#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstdio>

// The tasks of the scheduler's root folder, through Task Scheduler 2.0.

// mingw-w64's header lacks the logon trigger's own interface; its layout is fixed by the system.
// COM interfaces are released, never deleted, so they carry no virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
struct ILogonTrigger : ITrigger {
    virtual HRESULT STDMETHODCALLTYPE get_Delay(BSTR* delay) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Delay(BSTR delay) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_UserId(BSTR* user) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_UserId(BSTR user) = 0;
};
#pragma GCC diagnostic pop
__CRT_UUID_DECL(ILogonTrigger, 0x72dade38, 0xfae4, 0x4b3e, 0xba, 0xf4, 0x5d, 0x00, 0x9a, 0xf0, 0x2b, 0x1c)

namespace kestrio {
namespace {

constexpr double SecondsPerDay = 86400;

void Check(HRESULT result)
{
    if (FAILED(result))
        throw ETaskSchedulerError(static_cast<unsigned>(result), SystemMessage(static_cast<unsigned long>(result)));
}

VARIANT Empty()
{
    VARIANT empty;
    VariantInit(&empty);
    return empty;
}

// "YYYY-MM-DDTHH:MM:SS", the scheduler's local time without a zone.
std::wstring BoundaryText(TDateTime day, TDateTime timeOfDay)
{
    using namespace std::chrono;
    const sys_days date = sys_days(year{1899} / December / 30) + days(static_cast<int>(std::floor(day)));
    const year_month_day ymd(date);
    const long seconds = std::lround((timeOfDay - std::floor(timeOfDay)) * SecondsPerDay) % 86400;
    wchar_t text[32];
    std::swprintf(text, std::size(text), L"%04d-%02u-%02uT%02ld:%02ld:%02ld", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    return text;
}

ComPtr<ITrigger> AddLogonTrigger(ITriggerCollection& triggers, const AutoUpdateTaskDefinition& task)
{
    ComPtr<ITrigger> trigger;
    const HRESULT created = triggers.Create(TASK_TRIGGER_LOGON, trigger.Put());
    // A scheduler without logon triggers (Wine's) still runs the task every hour; it says so
    // with E_NOTIMPL, and only that answer is taken for it.
    if (created == E_NOTIMPL)
        return {};
    Check(created);
    Check(trigger->put_StartBoundary(Bstr(BoundaryText(task.logonTriggerBegin, task.logonTriggerBegin))));
    ComPtr<ILogonTrigger> logon;
    Check(trigger.As(logon));
    Check(logon->put_UserId(Bstr(task.account)));
    return trigger;
}

ComPtr<ITrigger> AddHourlyTrigger(ITriggerCollection& triggers, const AutoUpdateTaskDefinition& task)
{
    ComPtr<ITrigger> trigger;
    Check(triggers.Create(TASK_TRIGGER_DAILY, trigger.Put()));
    Check(trigger->put_StartBoundary(Bstr(BoundaryText(task.hourlyBeginDate, task.hourlyStartTime))));
    ComPtr<IDailyTrigger> daily;
    Check(trigger.As(daily));
    Check(daily->put_DaysInterval(1));
    ComPtr<IRepetitionPattern> repetition;
    const HRESULT repeated = trigger->get_Repetition(repetition.Put());
    // Wine's scheduler has no repetition for a trigger either, and answers E_NOTIMPL alike: the
    // task then starts once a day there.
    if (repeated == E_NOTIMPL)
        return trigger;
    Check(repeated);
    Check(repetition->put_Interval(Bstr("PT" + std::to_string(task.repeatIntervalMinutes) + "M")));
    Check(repetition->put_Duration(Bstr("PT" + std::to_string(task.repeatDurationMinutes) + "M")));
    return trigger;
}

ComPtr<IExecAction> AddProgramAction(ITaskDefinition& definition, const AutoUpdateTaskDefinition& task)
{
    ComPtr<IActionCollection> actions;
    Check(definition.get_Actions(actions.Put()));
    ComPtr<IAction> action;
    Check(actions->Create(TASK_ACTION_EXEC, action.Put()));
    ComPtr<IExecAction> exec;
    Check(action.As(exec));
    Check(exec->put_Path(Bstr(task.program.native())));
    Check(exec->put_Arguments(Bstr(task.arguments)));
    return exec;
}

} // namespace

Bstr::Bstr(const std::wstring& text) : FText(SysAllocString(text.c_str())) {}

Bstr::Bstr(std::string_view text) : Bstr(ToWide(text)) {}

BSTR* Bstr::Put()
{
    SysFreeString(FText);
    FText = nullptr;
    return &FText;
}

TTaskScheduler::TTaskScheduler()
{
    Check(CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService, service.PutVoid()));
    Check(service->Connect(Empty(), Empty(), Empty(), Empty()));
    Check(service->GetFolder(Bstr(std::wstring(L"\\")), root.Put()));
}

TTaskDefinitionParts NewTaskDefinition(ITaskService& service, const AutoUpdateTaskDefinition& task)
{
    TTaskDefinitionParts parts;
    Check(service.NewTask(0, parts.definition.Put()));
    ComPtr<ITriggerCollection> triggers;
    Check(parts.definition->get_Triggers(triggers.Put()));
    parts.logon = AddLogonTrigger(*triggers.Get(), task);
    parts.hourly = AddHourlyTrigger(*triggers.Get(), task);
    parts.program = AddProgramAction(*parts.definition.Get(), task);
    return parts;
}

bool ScheduledTaskExists(std::string_view name)
{
    const TTaskScheduler scheduler;
    ComPtr<IRegisteredTask> task;
    const HRESULT found = scheduler.root->GetTask(Bstr(name), task.Put());
    if (found == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
        return false;
    Check(found);
    // The scheduler finds a name in any letter case; the product's name is compared exactly.
    Bstr taskName;
    Check(task->get_Name(taskName.Put()));
    return taskName.Get() && ToWide(name) == taskName.Get();
}

void RegisterScheduledTask(const AutoUpdateTaskDefinition& task)
{
    const TTaskScheduler scheduler;
    const TTaskDefinitionParts parts = NewTaskDefinition(*scheduler.service.Get(), task);

    // Only while the user is logged on, with the user's own logon: the account and the logon
    // type of the registration are the task's principal, and no password is stored.
    VARIANT user = Empty();
    user.vt = VT_BSTR;
    const Bstr account(task.account);
    user.bstrVal = account;
    ComPtr<IRegisteredTask> registered;
    Check(scheduler.root->RegisterTaskDefinition(Bstr(task.name), parts.definition.Get(), TASK_CREATE_OR_UPDATE, user,
                                                 Empty(), TASK_LOGON_INTERACTIVE_TOKEN, Empty(), registered.Put()));
}

void DeleteScheduledTask(std::string_view name)
{
    const TTaskScheduler scheduler;
    Check(scheduler.root->DeleteTask(Bstr(name), 0));
}

} // namespace kestrio
