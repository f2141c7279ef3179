#pragma once
// The machinery, motorcycle and boat editors made as the start-up makes
// them, on the demo database of EditorTest, with the helpers their tests
// share: the sections' tables and a complete ad typed into a New form.

#include "editors/forms/FrmMoto.h"
#include "editors/forms/FrmSpec.h"
#include "editors/forms/FrmWater.h"
#include "tests/editors/EditorFixture.h"

namespace kt::test {

struct SectionInfoCase {
    int section;
    const char* table;
    const char* photoDir;
};

inline const SectionInfoCase kSections[] = {
    {1, "specbase", "spec"},
    {2, "motobase", "moto"},
    {3, "waterbase", "water"},
};

inline void PrintTo(const SectionInfoCase& c, std::ostream* os)
{
    *os << c.table;
}

inline std::string SectionName(const ::testing::TestParamInfo<SectionInfoCase>& info)
{
    return info.param.table;
}

class SectionEditorTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        if (HasFatalFailure())
            return;
        newSpec = std::make_unique<TFrmNewSpec>();
        editSpec = std::make_unique<TFrmEditSpec>();
        newMoto = std::make_unique<TFrmNewMoto>();
        editMoto = std::make_unique<TFrmEditMoto>();
        newWater = std::make_unique<TFrmNewWater>();
        editWater = std::make_unique<TFrmEditWater>();
        LoadDictionaries();
    }

    void TearDown() override
    {
        newSpec.reset();
        editSpec.reset();
        newMoto.reset();
        editMoto.reset();
        newWater.reset();
        editWater.reset();
        EditorTest::TearDown();
    }

    TAdEditor& NewForm(int section) { return *FindEditor(section, false); }
    TAdEditor& EditForm(int section) { return *FindEditor(section, true); }

    // Opens the section's New form and types a complete ad with one photo.
    TAdEditor& FillNew(int section)
    {
        EXPECT_TRUE(OpenNewAdEditor(section));
        TAdEditor& f = NewForm(section);
        Type(Edit(f, "fORIGCODE"), QStringLiteral("N-1"));
        Type(Edit(f, "CBMarks"), QStringLiteral("M 200"));
        if (section == 3)
            Combo(f, "CBFirms")->setCurrentIndex(0);   // the demo's one boat make
        Type(Edit(f, "fVOLUME"), QStringLiteral("750"));
        Box(f, "cb_use_use")->click();
        Box(f, "rb_byorder")->click();
        Replace(Edit(f, "fPRICEIN"), QStringLiteral("1500.5"));
        Type(Edit(f, "fMAINCON"), QStringLiteral("+7 900"));
        Type(Edit(f, "fCON2"), QStringLiteral("a@b.c"));
        chosenPhotos = {MakeJpeg(QStringLiteral("p.jpg"))};
        Box(f, "ReView_1")->click();
        return f;
    }

    QStringList PhotoFiles(const char* dir) const
    {
        return QDir(folder.path(QStringLiteral("photo/") + QString::fromLatin1(dir))).entryList(QDir::Files);
    }

    std::unique_ptr<TFrmNewSpec> newSpec;
    std::unique_ptr<TFrmEditSpec> editSpec;
    std::unique_ptr<TFrmNewMoto> newMoto;
    std::unique_ptr<TFrmEditMoto> editMoto;
    std::unique_ptr<TFrmNewWater> newWater;
    std::unique_ptr<TFrmEditWater> editWater;
};

} // namespace kt::test
