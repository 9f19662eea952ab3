#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;
class QToolButton;

// A spin control: two arrow buttons beside an edit (its Associate) that step a
// position through Min..Max and write it into the edit, with thousands separators
// when Thousands is on. With Wrap, stepping past one end goes to the other. The edit
// stays an ordinary edit: what the user types there is the edit's business.
class TUpDown : public QWidget {
public:
    TUpDown(QLineEdit* Associate, QWidget* Parent);

    int Min() const { return m_Min; }
    int Max() const { return m_Max; }
    void SetRange(int Min, int Max);
    int Position() const { return m_Position; }
    // Stores the position and writes it into the edit.
    void SetPosition(int Value);
    bool Wrap = false;
    bool Thousands = true;

    // The text the edit shows for a position.
    QString PositionText(int Value) const;

    QToolButton* UpButton() const { return m_Up; }
    QToolButton* DownButton() const { return m_Down; }

private:
    void Step(int Delta);

    QLineEdit* m_Associate;
    QToolButton* m_Up;
    QToolButton* m_Down;
    int m_Min = 0;
    int m_Max = 100;
    int m_Position = 0;
};
