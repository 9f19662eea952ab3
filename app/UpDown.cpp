/*
 * Builds a narrow column of two auto-repeating arrow buttons; each click steps the position by one
 * and writes it into the associated edit. SetRange and SetPosition keep the position within
 * Min..Max. Every write to the edit goes through PositionText, and Step strips commas and spaces
 * before parsing. The two must stay in step, or a thousands-formatted value would fail to parse.
 */
#include "app/UpDown.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

TUpDown::TUpDown(QLineEdit* Associate, QWidget* Parent) : QWidget(Parent), m_Associate(Associate) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_Up = new QToolButton(this);
    m_Up->setArrowType(Qt::UpArrow);
    m_Down = new QToolButton(this);
    m_Down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {m_Up, m_Down}) {
        b->setAutoRepeat(true);
        // NoFocus keeps keyboard focus in the edit while the arrows are clicked.
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        b->setFixedWidth(15);
        layout->addWidget(b);
    }
    connect(m_Up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(m_Down, &QToolButton::clicked, this, [this] { Step(-1); });
    setFixedWidth(15);
}

void TUpDown::SetRange(int Min, int Max) {
    m_Min = Min;
    // A Max below Min collapses the range to Min alone. The position is clamped into the new
    // range, but the edit is not rewritten.
    m_Max = Max < Min ? Min : Max;
    if (m_Position < m_Min)
        m_Position = m_Min;
    if (m_Position > m_Max)
        m_Position = m_Max;
}

QString TUpDown::PositionText(int Value) const {
    QString digits = QString::number(std::abs(Value));
    if (Thousands)
        for (int i = digits.size() - 3; i > 0; i -= 3)
            digits.insert(i, ',');
    return Value < 0 ? "-" + digits : digits;
}

void TUpDown::SetPosition(int Value) {
    m_Position = std::min(std::max(Value, m_Min), m_Max);
    m_Associate->setText(PositionText(m_Position));
}

// The step starts from what the edit shows when it holds a number, so typing and
// then clicking continues from the typed value.
void TUpDown::Step(int Delta) {
    QString text = m_Associate->text();
    text.remove(',').remove(' ');
    bool ok = false;
    const int shown = text.toInt(&ok);
    // When the edit does not parse, the stored position is the base. With range 0..100, text "abc"
    // and position 5, Up gives 6.
    int next = (ok ? shown : m_Position) + Delta;
    if (next > m_Max)
        next = Wrap ? m_Min : m_Max;
    else if (next < m_Min)
        next = Wrap ? m_Max : m_Min;
    SetPosition(next);
}
