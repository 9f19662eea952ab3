#pragma once

#include "imaging/DibGraphic.h"
#include "imaging/Graphic.h"

#include <cstdint>
#include <memory>
#include <vector>

class TIconGraphic;

// The platform's icon object: the bytes of an icon file and the picture a 32 x 32
// icon shows (read with TIconGraphic). A TDibGraphic assigned to it is saved as an
// icon and loaded back, so what the icon holds is exactly what the icon writer makes.
class TIcon : public TGraphic, public TDibReceiver {
public:
    TIcon();
    ~TIcon() override;
    std::string ClassName() const override { return "TIcon"; }

    // The icon file; empty when the icon is empty.
    const std::vector<uint8_t>& Data() const { return m_Data; }
    // The picture as drawn (white background where the icon is transparent).
    const TIconGraphic& Picture() const { return *m_Picture; }

    void SetWidth(int Value) override;
    void SetHeight(int Value) override;
    // Reads an icon file; damaged files raise the icon reader's error and leave the
    // icon as it was.
    void LoadFromStream(TStream& Stream) override;
    void SaveToStream(TStream& Stream) override;
    void Draw(TCanvas& Canvas, const TRect& Rect) override;
    void Assign(const TGraphic* Source) override;
    // Saves Source as an icon (through a temporary icon graphic unless it is one)
    // and loads that.
    void AssignFromDib(const TDibGraphic& Source) override;

protected:
    int GetWidth() const override;
    int GetHeight() const override;
    bool GetEmpty() const override { return m_Data.empty(); }

private:
    std::vector<uint8_t> m_Data;
    std::unique_ptr<TIconGraphic> m_Picture;
};
