/*
 * Tests the auto-update task against the system's task scheduler. The task is created twice
 * without error, found, deleted, and a second delete fails. The tests check the definition the
 * scheduler stores and the definition objects built before registration. An existing task must be
 * left alone, and the name must be compared with its letter case. TaskXml and Text read values
 * back through COM as UTF-8, and UnderWine lets tests skip or relax checks where Wine's scheduler
 * keeps less. The fixture deletes the task under both letter cases before and after each test.
 */
#include "integration/AutoUpdateTask.h"
#include "integration/OsServices.h"
#include "integration/TaskScheduler.h"
#include "integration/win32/TaskSchedulerCom.h"
#include "integration/win32/WideText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

namespace kestrio {
namespace {

using ::testing::HasSubstr;

// The task's definition as the scheduler stores it.
std::string TaskXml(std::string_view name)
{
    const TTaskScheduler scheduler;
    ComPtr<IRegisteredTask> task;
    Bstr xml;
    // A missing task leaves xml null, which gives an empty string.
    if (SUCCEEDED(scheduler.root->GetTask(Bstr(name), task.Put())))
        task->get_Xml(xml.Put());
    return xml.Get() ? FromWide(xml.Get()) : std::string();
}

// A text property of one of the definition's objects, as the scheduler gives it back.
std::string Text(const std::function<HRESULT(BSTR*)>& get)
{
    Bstr value;
    // A failing getter gives a marker text, so the comparison fails visibly instead of matching an
    // empty string.
    if (FAILED(get(value.Put())))
        return "(not given back)";
    return value.Get() ? FromWide(value.Get()) : std::string();
}

bool UnderWine()
{
    // Only Wine's ntdll exports wine_get_version.
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

class TaskSchedulerTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear()
    {
        // Both spellings, because one test registers the lower-case name on purpose.
        for (const char* name : {"KTAutoupdater", "ktautoupdater"})
            if (ScheduledTaskExists(name))
                DeleteScheduledTask(name);
    }
};

TEST_F(TaskSchedulerTest, CreatedFoundDeletedThenReportedMissing)
{
    EXPECT_FALSE(AutoUpdateTaskExists());
    SetAutoUpdateTask(true);
    // Creating a task that already exists must not fail.
    SetAutoUpdateTask(true);
    EXPECT_TRUE(AutoUpdateTaskExists());
    SetAutoUpdateTask(false);
    EXPECT_FALSE(AutoUpdateTaskExists());
    try {
        SetAutoUpdateTask(false);
        // Reached only if the second delete threw nothing.
        FAIL() << "a second delete must fail";
    } catch (const ETaskSchedulerError& error) {
        // The error carries the scheduler's result code and a non-empty message.
        EXPECT_EQ(error.Code(), 0x80070002u);
        EXPECT_STRNE(error.what(), "");
    }
}

// Wine 8's scheduler keeps a task but writes back no trigger, action or principal.
#define SKIP_WITHOUT_STORED_DEFINITION(xml)                                                                  \
    if ((xml).find("<Command>") == std::string::npos)                                                      \
    GTEST_SKIP() << "this task scheduler writes no stored definition back"

TEST_F(TaskSchedulerTest, StoredDefinitionHasTheTriggersActionAndLogon)
{
    SetAutoUpdateTask(true);
    const std::string xml = TaskXml("KTAutoupdater");
    SKIP_WITHOUT_STORED_DEFINITION(xml);
    // The stored command is the running executable's full path.
    EXPECT_THAT(xml, HasSubstr("<Command>" + FromWide(RunningExecutablePath().native()) + "</Command>"));
    EXPECT_THAT(xml, HasSubstr("<Arguments>auto</Arguments>"));
    EXPECT_THAT(xml, HasSubstr("<LogonTrigger>"));
    EXPECT_THAT(xml, HasSubstr("<DaysInterval>1</DaysInterval>"));
    // A daily trigger repeated every 60 minutes over 1440 minutes, so the task runs hourly all
    // day.
    EXPECT_THAT(xml, HasSubstr("<Interval>PT60M</Interval>"));
    EXPECT_THAT(xml, HasSubstr("<Duration>PT1440M</Duration>"));
    EXPECT_THAT(xml, HasSubstr("<LogonType>InteractiveToken</LogonType>"));
    EXPECT_THAT(xml, HasSubstr(":00:00</StartBoundary>")); // the rounded hour
}

// The definition as built, read back from its own objects: Wine's scheduler stores none of it
// and has neither logon triggers nor repetition, so this is where it shows there.
TEST_F(TaskSchedulerTest, BuiltDefinitionHasTheTriggersAndTheProgram)
{
    // 2023-03-15 14:29:30, local time.
    const TDateTime now = 45000 + (14 * 3600 + 29 * 60 + 30) / 86400.0;
    // The time 14:29:30 gives an hourly start rounded down to 14:00:00, while the logon trigger
    // keeps 14:29:30; the non-ASCII path checks the wide-text conversion.
    const AutoUpdateTaskDefinition task = MakeAutoUpdateTask(now, L"C:\\Программы\\Installer.exe", "someone");
    const TTaskScheduler scheduler;
    // Builds the objects without registering them, so this check also works where the stored XML
    // is empty.
    const TTaskDefinitionParts parts = NewTaskDefinition(*scheduler.service.Get(), task);

    ASSERT_TRUE(parts.program);
    EXPECT_EQ(Text([&](BSTR* path) { return parts.program->get_Path(path); }), "C:\\Программы\\Installer.exe");
    EXPECT_EQ(Text([&](BSTR* arguments) { return parts.program->get_Arguments(arguments); }), "auto");

    ASSERT_TRUE(parts.hourly);
    EXPECT_EQ(Text([&](BSTR* start) { return parts.hourly->get_StartBoundary(start); }), "2023-03-15T14:00:00")
        << "the rounded hour";
    ComPtr<IDailyTrigger> daily;
    // The hourly trigger must be a daily trigger underneath.
    ASSERT_EQ(parts.hourly.As(daily), S_OK);
    short days = 0;
    EXPECT_EQ(daily->get_DaysInterval(&days), S_OK);
    EXPECT_EQ(days, 1);
    ComPtr<IRepetitionPattern> repetition;
    // E_NOTIMPL means this scheduler has no repetition, so those checks are skipped.
    if (parts.hourly->get_Repetition(repetition.Put()) != E_NOTIMPL) {
        ASSERT_TRUE(repetition);
        EXPECT_EQ(Text([&](BSTR* interval) { return repetition->get_Interval(interval); }), "PT60M");
        EXPECT_EQ(Text([&](BSTR* duration) { return repetition->get_Duration(duration); }), "PT1440M");
    }

    if (parts.logon)
        EXPECT_EQ(Text([&](BSTR* start) { return parts.logon->get_StartBoundary(start); }), "2023-03-15T14:29:30");
    else
        EXPECT_TRUE(UnderWine()) << "only Wine's scheduler has no logon trigger";
}

TEST_F(TaskSchedulerTest, ExistingTaskIsLeftAsItIs)
{
    // Registered first with another path, so the checks below show that a later SetAutoUpdateTask
    // or CreateAutoUpdateTask did not overwrite it.
    RegisterScheduledTask(MakeAutoUpdateTask(Now(), L"C:\\Other\\Installer.exe", GetCurrentUserName()));
    SetAutoUpdateTask(true);
    CreateAutoUpdateTask();
    EXPECT_TRUE(AutoUpdateTaskExists());
    const std::string xml = TaskXml("KTAutoupdater");
    SKIP_WITHOUT_STORED_DEFINITION(xml);
    EXPECT_THAT(xml, HasSubstr("C:\\Other\\Installer.exe"));
}

TEST_F(TaskSchedulerTest, NameIsComparedWithItsLetterCase)
{
    if (UnderWine())
        GTEST_SKIP() << "Wine's scheduler names a task found in any case as it was asked for";
    AutoUpdateTaskDefinition other = MakeAutoUpdateTask(Now(), RunningExecutablePath(), GetCurrentUserName());
    // Differs from the auto-update task only in letter case, so it must not count as that task.
    other.name = "ktautoupdater";
    RegisterScheduledTask(other);
    EXPECT_TRUE(ScheduledTaskExists("ktautoupdater"));
    EXPECT_FALSE(AutoUpdateTaskExists());
}

} // namespace
} // namespace kestrio
