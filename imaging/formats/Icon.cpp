/*
 * TIcon stores an icon as the raw bytes of an icon file alongside a decoded TIconGraphic, which
 * supplies the size and does the drawing. LoadFromStream is where both are loaded together: it
 * decodes first and replaces m_Data and m_Picture only after LoadImage returns. Assign and
 * AssignFromDib turn their source into icon file bytes and pass them to LoadFromStream, so the
 * stored bytes are bytes the icon reader has accepted.
 */
#include "imaging/formats/Icon.h"

#include "imaging/Exceptions.h"
#include "imaging/Stream.h"
#include "imaging/formats/IconGraphic.h"

TIcon::TIcon() : m_Picture(std::make_unique<TIconGraphic>()) {}

TIcon::~TIcon() = default;

void TIcon::SetWidth(int) {
    throw ELumivorError("Dimensions must be change with the NewImage method");
}

void TIcon::SetHeight(int) {
    throw ELumivorError("Dimensions must be change with the NewImage method");
}

int TIcon::GetWidth() const {
    return m_Picture->Width();
}

int TIcon::GetHeight() const {
    return m_Picture->Height();
}

void TIcon::LoadFromStream(TStream& Stream) {
    TMemoryStream bytes;
    // Takes everything from the current position to the end, so the bytes kept are exactly the
    // bytes decoded.
    const int64_t rest = Stream.Size() - Stream.Position();
    if (rest > 0)
        bytes.CopyFrom(Stream, rest);
    bytes.SetPosition(0);
    auto picture = std::make_unique<TIconGraphic>();
    picture->LoadImage(bytes, 1);
    // Reached only if LoadImage did not throw, so a damaged file leaves both members untouched.
    m_Data.assign(bytes.Memory(), bytes.Memory() + bytes.Size());
    m_Picture = std::move(picture);
    Changed();
}

void TIcon::SaveToStream(TStream& Stream) {
    // An empty icon writes nothing.
    if (!m_Data.empty())
        Stream.WriteBuffer(m_Data.data(), int64_t(m_Data.size()));
}

void TIcon::Draw(TCanvas& Canvas, const TRect& Rect) {
    if (!m_Picture->IsEmpty())
        m_Picture->Draw(Canvas, Rect);
}

void TIcon::Assign(const TGraphic* Source) {
    if (Source == this)
        return;
    // Another TIcon is copied through its bytes. An empty source empties this icon; otherwise its
    // bytes are decoded again, giving this icon a picture of its own.
    if (const auto* icon = dynamic_cast<const TIcon*>(Source)) {
        TMemoryStream bytes;
        if (!icon->m_Data.empty())
            bytes.WriteBuffer(icon->m_Data.data(), int64_t(icon->m_Data.size()));
        bytes.SetPosition(0);
        if (icon->m_Data.empty()) {
            m_Data.clear();
            m_Picture = std::make_unique<TIconGraphic>();
            Changed();
        } else {
            LoadFromStream(bytes);
        }
        return;
    }
    if (const auto* dib = dynamic_cast<const TDibGraphic*>(Source)) {
        AssignFromDib(*dib);
        return;
    }
    TGraphic::Assign(Source);
}

void TIcon::AssignFromDib(const TDibGraphic& Source) {
    TMemoryStream bytes;
    if (const auto* icon = dynamic_cast<const TIconGraphic*>(&Source)) {
        // The source's own icon writer supplies the bytes. The cast is needed because SaveToStream
        // is not const.
        const_cast<TIconGraphic*>(icon)->SaveToStream(bytes);
    } else {
        // Any other picture is first converted by the icon writer of a temporary TIconGraphic.
        TIconGraphic temporary;
        temporary.Assign(&Source);
        temporary.SaveToStream(bytes);
    }
    bytes.SetPosition(0);
    LoadFromStream(bytes);
}
