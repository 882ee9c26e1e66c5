#include "integration/AutoUpdateTask.h"
#include "integration/OsServices.h"
#include "integration/TaskScheduler.h"
#include "integration/win32/ComObject.h"
#include "integration/win32/WideText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>
#include <taskschd.h>

namespace kestrio {
namespace {

using ::testing::HasSubstr;

// The task's definition as the scheduler stores it.
std::string TaskXml(std::string_view name)
{
    const ScopedCom com;
    ComPtr<ITaskService> service;
    ComPtr<ITaskFolder> root;
    ComPtr<IRegisteredTask> task;
    VARIANT empty;
    VariantInit(&empty);
    BSTR rootName = SysAllocString(L"\\");
    BSTR taskName = SysAllocString(ToWide(name).c_str());
    BSTR xml = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService, service.PutVoid()))
        && SUCCEEDED(service->Connect(empty, empty, empty, empty)) && SUCCEEDED(service->GetFolder(rootName, root.Put()))
        && SUCCEEDED(root->GetTask(taskName, task.Put())))
        task->get_Xml(&xml);
    const std::string text = xml ? FromWide(xml) : std::string();
    SysFreeString(xml);
    SysFreeString(taskName);
    SysFreeString(rootName);
    return text;
}

class TaskSchedulerTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear()
    {
        for (const char* name : {"KTAutoupdater", "ktautoupdater"})
            if (ScheduledTaskExists(name))
                DeleteScheduledTask(name);
    }
};

TEST_F(TaskSchedulerTest, CreatedFoundDeletedThenReportedMissing)
{
    EXPECT_FALSE(AutoUpdateTaskExists());
    SetAutoUpdateTask(true);
    SetAutoUpdateTask(true);
    EXPECT_TRUE(AutoUpdateTaskExists());
    SetAutoUpdateTask(false);
    EXPECT_FALSE(AutoUpdateTaskExists());
    try {
        SetAutoUpdateTask(false);
        FAIL() << "a second delete must fail";
    } catch (const ETaskSchedulerError& error) {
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
    EXPECT_THAT(xml, HasSubstr("<Command>" + FromWide(RunningExecutablePath().native()) + "</Command>"));
    EXPECT_THAT(xml, HasSubstr("<Arguments>auto</Arguments>"));
    EXPECT_THAT(xml, HasSubstr("<LogonTrigger>"));
    EXPECT_THAT(xml, HasSubstr("<DaysInterval>1</DaysInterval>"));
    EXPECT_THAT(xml, HasSubstr("<Interval>PT60M</Interval>"));
    EXPECT_THAT(xml, HasSubstr("<Duration>PT1440M</Duration>"));
    EXPECT_THAT(xml, HasSubstr("<LogonType>InteractiveToken</LogonType>"));
    EXPECT_THAT(xml, HasSubstr(":00:00</StartBoundary>")); // the rounded hour
}

TEST_F(TaskSchedulerTest, ExistingTaskIsLeftAsItIs)
{
    RegisterScheduledTask(MakeAutoUpdateTask(Now(), L"C:\\Other\\Installer.exe", GetCurrentUserName()));
    SetAutoUpdateTask(true);
    CreateAutoUpdateTask();
    EXPECT_TRUE(AutoUpdateTaskExists());
    const std::string xml = TaskXml("KTAutoupdater");
    SKIP_WITHOUT_STORED_DEFINITION(xml);
    EXPECT_THAT(xml, HasSubstr("C:\\Other\\Installer.exe"));
}

bool UnderWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

TEST_F(TaskSchedulerTest, NameIsComparedWithItsLetterCase)
{
    if (UnderWine())
        GTEST_SKIP() << "Wine's scheduler names a task found in any case as it was asked for";
    AutoUpdateTaskDefinition other = MakeAutoUpdateTask(Now(), RunningExecutablePath(), GetCurrentUserName());
    other.name = "ktautoupdater";
    RegisterScheduledTask(other);
    EXPECT_TRUE(ScheduledTaskExists("ktautoupdater"));
    EXPECT_FALSE(AutoUpdateTaskExists());
}

} // namespace
} // namespace kestrio
