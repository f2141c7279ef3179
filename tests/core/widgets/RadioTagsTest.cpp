/*
 * Tests that CheckedRadioTag and CheckRadioByTag find a radio button in a list by the tag SetTag
 * gave it, passing over widgets that are not radio buttons, and what each gives when no tag
 * matches.
 */
#include "core/widgets/RadioTags.h"

#include <QLabel>
#include <QRadioButton>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kt;

TEST(RadioTags, CheckedTagAndCheckByTag)
{
    QWidget form;
    QRadioButton* b[3];
    for (int i = 0; i < 3; ++i) {
        b[i] = new QRadioButton(&form);
        SetTag(b[i], i + 1);
    }
    QLabel notABox(&form);
    SetTag(&notABox, 2);

    EXPECT_EQ(CheckedRadioTag({b[0], b[1], b[2]}), 1);   // none checked
    b[1]->setChecked(true);
    EXPECT_EQ(CheckedRadioTag({&notABox, b[0], b[1], b[2]}), 2);
    SetTag(b[1], 5);
    // Moving the checked button's tag to 5 brings back 1, the same answer as with nothing checked,
    // so a checked tag outside 1..3 is not reported.
    EXPECT_EQ(CheckedRadioTag({b[0], b[1], b[2]}), 1);   // tag outside 1..3

    SetTag(b[1], 2);
    CheckRadioByTag({&notABox, b[0], b[1], b[2]}, "3");
    EXPECT_TRUE(b[2]->isChecked());
    CheckRadioByTag({b[0], b[1], b[2]}, "9");             // no such tag: nothing changes
    EXPECT_TRUE(b[2]->isChecked());
    // Tag 0 is set first so that "x", read as 0, has a button to match; checking b[0] then
    // unchecks b[2], since radio buttons under one parent are auto-exclusive.
    SetTag(b[0], 0);
    CheckRadioByTag({b[0], b[1], b[2]}, "x");             // not a number: tag 0
    EXPECT_TRUE(b[0]->isChecked());
}
