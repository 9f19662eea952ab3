// The platform icon object: what a TDibGraphic becomes when assigned to it.
#include "FormatTestSupport.h"

#include "imaging/Exceptions.h"
#include "imaging/formats/Icon.h"
#include "imaging/formats/IconGraphic.h"

#include <gtest/gtest.h>

using namespace fmttest;

namespace {

TEST(Icon, AssignToAnIconSavesAndLoadsAnIcon) {
    // A picture smaller than an icon: its top-left corner kept unscaled, the rest black.
    TDibGraphic image;
    Paint(image, ifColor256, 20, 40, 96);
    TIcon icon;
    image.AssignTo(&icon);
    ASSERT_FALSE(icon.Empty());
    EXPECT_EQ(icon.Width(), kStandardIconSize);
    EXPECT_EQ(icon.Height(), kStandardIconSize);

    TIconGraphic written;
    written.Assign(&image);
    TMemoryStream expected;
    written.SaveToStream(expected);
    EXPECT_EQ(icon.Data(), Bytes(expected));
    for (int y = 0; y < kStandardIconSize; ++y)
        for (int x = 0; x < kStandardIconSize; ++x)
            ASSERT_EQ(icon.Picture().GetPixel(x, y), x < 20 ? image.GetPixel(x, y) : 0u)
                << x << "," << y;

    // An icon graphic goes straight through its own writer; icons copy icons.
    TIcon second, third;
    written.AssignTo(&second);
    EXPECT_EQ(second.Data(), icon.Data());
    third.Assign(&second);
    EXPECT_EQ(third.Data(), icon.Data());

    // And back: an icon drawn into a graphic.
    TDibGraphic back;
    back.Assign(&icon);
    EXPECT_EQ(Difference(icon.Picture(), back), "");
}

TEST(Icon, DamagedIconLeavesTheIcon) {
    TDibGraphic image;
    Paint(image, ifTrueColor, 32, 32, 96);
    TIcon icon;
    image.AssignTo(&icon);
    const std::vector<uint8_t> before = icon.Data();
    const uint8_t junk[] = {0, 0, 1, 0, 5, 0, 1, 2, 3};
    TReadOnlyMemoryStream s(junk, sizeof junk);
    EXPECT_THROW(icon.LoadFromStream(s), Exception);
    EXPECT_EQ(icon.Data(), before);
}

} // namespace
