#include "core/widgets/KeyboardLayout.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kt;

namespace {

// The system's list of layouts, cycled by "next".
class FakeLayouts : public KeyboardLayouts {
public:
    explicit FakeLayouts(std::vector<quint64> list) : m_list(std::move(list)) {}
    quint64 ActiveLayout() const override { return m_list[m_active]; }
    void ActivateNextLayout() override { m_active = (m_active + 1) % m_list.size(); }
    size_t m_active = 0;
private:
    std::vector<quint64> m_list;
};

constexpr quint64 kEnglish = 0x04090409;
constexpr quint64 kGerman = 0x04070407;
constexpr quint64 kImeJapanese = 0xE0010411;

struct Installed {
    explicit Installed(KeyboardLayouts* l) { SetKeyboardLayouts(l); }
    ~Installed() { SetKeyboardLayouts(nullptr); }
};

} // namespace

TEST(KeyboardLayout, SwitchesToAndFromRussian)
{
    FakeLayouts two({kEnglish, kRussianLayout});
    Installed use(&two);
    SelectRussianLayout();
    EXPECT_EQ(two.ActiveLayout(), kRussianLayout);
    SelectRussianLayout();   // already Russian: left alone
    EXPECT_EQ(two.ActiveLayout(), kRussianLayout);
    LeaveRussianLayout();
    EXPECT_EQ(two.ActiveLayout(), kEnglish);
    LeaveRussianLayout();    // not Russian: left alone
    EXPECT_EQ(two.ActiveLayout(), kEnglish);

    // With three layouts both go to the next one in the system's order; an
    // input method's handle is simply not Russian.
    FakeLayouts three({kImeJapanese, kGerman, kRussianLayout});
    Installed use3(&three);
    SelectRussianLayout();
    EXPECT_EQ(three.ActiveLayout(), kGerman);
}

TEST(KeyboardLayout, SystemLayoutsDoNothingOnThisPlatform)
{
    SelectRussianLayout();
    LeaveRussianLayout();
    EXPECT_EQ(SystemKeyboardLayouts().ActiveLayout(), 0u);
}
