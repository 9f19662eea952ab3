#include "recorder/Frame.h"

#include <gtest/gtest.h>

using namespace recorder;

// The frame block is a packed 24-bit DIB: header values, padded rows, zeroed pixels.
TEST(Frame, LayoutOfThePackedDib) {
    struct TCase {
        int W, H;
        size_t Stride;
    } cases[] = {{100, 200, 300}, {101, 2, 304}, {1, 1, 4}, {2, 3, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H);
        TFrame frame = TFrame::Allocate(c.W, c.H);
        ASSERT_FALSE(frame.IsEmpty());
        const TBitmapInfoHeader& h = frame.Header();
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, c.W);
        EXPECT_EQ(h.biHeight, c.H);
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biBitCount, 24);
        EXPECT_EQ(h.biCompression, 0u);
        EXPECT_EQ(h.biSizeImage, c.Stride * size_t(c.H));
        EXPECT_EQ(h.biXPelsPerMeter | h.biYPelsPerMeter | int32_t(h.biClrUsed | h.biClrImportant),
                  0);
        EXPECT_EQ(frame.Stride(), c.Stride);
        EXPECT_EQ(frame.Rows(), reinterpret_cast<const uint8_t*>(&h) + 40);
        for (size_t i = 0; i < frame.ImageSize(); ++i)
            ASSERT_EQ(frame.Rows()[i], 0);
    }
}

// Sizes that no DIB can hold give no frame rather than an overflowed one.
TEST(Frame, ImpossibleSizesGiveNoFrame) {
    for (auto [w, h] : {std::pair{0, 10}, std::pair{10, 0}, std::pair{-5, 10},
                        std::pair{40000, 40000}, std::pair{2147483647, 2}})
        EXPECT_TRUE(TFrame::Allocate(w, h).IsEmpty()) << w << "x" << h;
}
