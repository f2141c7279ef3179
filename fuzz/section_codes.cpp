// The sub-section codes (s_debris.value_) the main window's grids are
// chosen by: groups of any codes, any selection and any indexes find a
// section or none, and never read outside the model.
// Input: NUL-separated "group code 2 sub code" texts, one per sub-section.
#include "core/activation/SectionModel.h"
#include "core/Section.h"
#include "fuzz/FuzzSupport.h"

#include <QRect>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kt;
    const QList<QString> codes = fuzz::Texts(data, size, 24);
    TVolumGroups groups(kGroupButtonCount);
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const QString& code = codes[i];
        RVolum v;
        const qsizetype two = code.indexOf(QLatin1Char('2'));
        v.GroupCode = two < 0 ? code : code.left(two);
        v.SubCode = two < 0 ? QString() : code.mid(two + 1);
        v.Selected = static_cast<quint8>(i % 3 == 0);
        groups[static_cast<size_t>(i % (kGroupButtonCount + 1)) % groups.size()].push_back(v);
        ComposedCode(v);
        const int hidden = HiddenNoticeSection(v.GroupCode, v.SubCode);
        if (hidden < -1 || hidden >= kSectionCount)
            std::abort();
    }
    for (int group = -1; group <= kGroupButtonCount; ++group) {
        CurrentVolumIndex(groups, group);
        for (int sub = -1; sub < 6; ++sub) {
            const int section = VolumToSection(groups, group, sub);
            if (section < -1 || section >= kSectionCount)
                std::abort();
        }
    }
    for (int section = -1; section <= kSectionCount; ++section) {
        SiteModeOf(section);
        int group = 0;
        int sub = 0;
        SectionToVolum(groups, section, group, sub);
    }
    if (size >= 8) {
        auto at = [data](int i) { return int(std::int16_t(data[i] | (data[i + 1] << 8))); };
        HiddenNoticeRect(QRect(at(0), at(2), at(4), at(6)));
    }
    return 0;
}
