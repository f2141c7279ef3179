// The upload log's section headings: from the section model the database
// gave, and for an ad named before that is loaded, from the program's own
// rows, both by the model's one caption rule.

#include "exchange/upload/UploadJob.h"

#include "core/activation/SectionModel.h"
#include "core/Section.h"

#include <gtest/gtest.h>

using namespace kt;

namespace {

class UploadJobTest : public ::testing::Test {
protected:
    void TearDown() override { VolumGroups = saved; }
    const TVolumGroups saved = VolumGroups;
};

} // namespace

TEST_F(UploadJobTest, AnAdsSectionIsNamedByTheProgramsRowsUntilTheModelIsLoaded)
{
    VolumGroups.clear();
    EXPECT_EQ(SectionTitle(Half), "The section is not defined");
    EXPECT_EQ(AdSectionTitle(Half), "Section \"Cars  / half of car\"");
    EXPECT_EQ(AdSectionTitle(Auto), "Section \"Cars\"");
    EXPECT_EQ(AdSectionTitle(Water), "Section \"Boats\"");
    EXPECT_EQ(AdSectionTitle(-1), "The section is not defined");

    // Loaded, the model names it as the database's rows call it.
    VolumGroups = ProgramRowsModel();
    int group = -1, sub = -1;
    SectionToVolum(Half, group, sub);
    ASSERT_GE(sub, 0);
    VolumGroups[group][sub].SubCaption = QStringLiteral("halves");
    EXPECT_EQ(SectionTitle(Half), "Section \"Cars  /halves\"");
    EXPECT_EQ(AdSectionTitle(Half), SectionTitle(Half));
}
