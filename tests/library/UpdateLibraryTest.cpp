#include "support/LibraryFixture.h"

#include "integration/AddonXml.h"
#include "integration/Constants.h"
#include "integration/Version.h"
#include "testkit/PackageBuilder.h"

#include <gtest/gtest.h>

namespace kestrio {
namespace {

namespace fs = std::filesystem;
using testkit::AnswerRule;

// Library 2.5 installed in its own folder; the host publishes 2.5a.
class UpdateLibraryTest : public ::testing::Test, protected test::LibraryFixture {
protected:
    UpdateLibraryTest()
    {
        test::WriteFile(folder / "scenery" / "autogen.bgl", "scenery 2.5");
        test::WriteFile(folder / "retired.bgl", "only in 2.5");
        WriteAddonXml(AddonXml(), folder.string(), StrToLibVersion("2.5"));
        Restart();
    }

    fs::path AddonXml() const { return home.InstallerHome() / AddonXmlFileName; }

    fs::path folder = home.Root() / "Sim" / "Kestrio Autogen Library";
};

TEST_F(UpdateLibraryTest, ReplacesTheLibraryWithTheNewVersion)
{
    PublishHost("1.0.3", "2.5a", test::LibraryPackage(home.Root() / "merger-arguments", "2.5a"));
    CheckHost();
    ASSERT_EQ(lib->FAutogenLibPath, folder.string());

    lib->UpdateLibrary();

    EXPECT_EQ(test::ReadFile(folder / "scenery" / "autogen.bgl"), "scenery 2.5a");
    EXPECT_FALSE(fs::exists(folder / "retired.bgl"));
    EXPECT_EQ(ReadAddonXml(AddonXml()).version, StrToLibVersion("2.5a"));
    EXPECT_EQ(lib->FAutogenLibVersionInstalled, StrToLibVersion("2.5a"));
}

TEST_F(UpdateLibraryTest, NewVersionThatCannotBeHadKeepsTheOldOne)
{
    std::string damaged = test::LibraryPackage("/dev/null", "2.5a");
    testkit::DamageEntryData(damaged, "texture/roofs.dds");
    for (const auto& [what, package, status] :
         {std::tuple{"missing package", std::string(), 404}, {"damaged package", damaged, 200},
          {"zip slip", testkit::BuildZip({{"../outside.bgl", "x"}}), 200}}) {
        PublishHost("1.0.3", "2.5a", package);
        host.SetRule("KestrioAutogenLib.zip", AnswerRule{.status = status});
        CheckHost();
        EXPECT_ANY_THROW(lib->UpdateLibrary()) << what;
        EXPECT_EQ(test::ReadFile(folder / "scenery" / "autogen.bgl"), "scenery 2.5") << what;
        EXPECT_TRUE(fs::exists(folder / "retired.bgl")) << what;
        EXPECT_EQ(ReadAddonXml(AddonXml()).version, StrToLibVersion("2.5")) << what;
    }
}

} // namespace
} // namespace kestrio
