#pragma once

// A one-line label for a text the program writes (a unit's name, an update's name and
// progress): when the text is wider than the label it is shortened in its middle with "…"
// rather than cut at the label's edge, and the whole text becomes its tooltip. The label
// asks its layout for the room of the whole text but can be made as narrow as a few
// characters, so a long text never squeezes the controls beside it.

#include <QLabel>

class TElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TElidedLabel(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    // The text as shown: the whole text, or shortened in its middle.
    QString ShownText() const;
    bool IsElided() const { return ShownText() != text(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    int TextWidth() const;
    void UpdateToolTip();
    // The tooltip the label had of its own, kept while the text fits.
    QString FOwnToolTip;
    bool FSettingToolTip = false;
};
