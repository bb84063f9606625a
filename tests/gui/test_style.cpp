// Without a manifest declaring the common controls in version 6 (this
// suite embeds none) the layer picks the classic style.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>

TEST(ApplicationStyle, NoManifestGivesTheClassicStyle)
{
    EXPECT_EQ(QApplication::style()->name().toStdString(), "windows");
}
