#pragma once
// The splash window of the start-up: the program's picture, fading in, with
// the version and the program file's date drawn on it and a status
// that the database structure upgrade keeps up to date while it works.

#include "core/widgets/WindowOpening.h"

#include <QPixmap>
#include <QRect>
#include <QWidget>

class QLabel;

namespace kt {

class TSplash : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 504;
    static constexpr int kHeight = 324;

    explicit TSplash(QWidget* parent = nullptr);

    // 256 fade steps, the opacity rising by 4 each step up to full.
    void FadeIn();
    // The version "3.1", the program file's date "dd.mm.yy" and the year
    // with the maker line.
    void DrawVersion();
    // Replaces the status while the splash is showing; otherwise nothing.
    // A status too long for one line wraps (a long word where the line
    // ends) within StatusArea().
    void ShowStatus(const QString& text);
    // Where the status's lines go: the free space between the date and the
    // rule above the maker line.
    static QRect StatusArea();

    // Whether a screen of this size gets the warning that the resolution is
    // too low (narrower than 800 and lower than 600 pixels at once).
    static bool NeedsResolutionWarning(const QSize& screen);

    const QPixmap& picture() const { return m_picture; }
    QRect statusRect() const { return m_statusRect; }
    int fadeCounter() const { return m_fadeCounter; }
    // The window's alpha value, 0 (transparent) to 255.
    int alphaValue() const { return m_alpha; }

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void FadeStep();
    void updatePicture();
    void drawStatus();

    QLabel* Image1 = nullptr;
    QPixmap m_base;       // the picture with the version, without the status
    QPixmap m_picture;    // what the splash shows
    QString m_status;
    QRect m_statusRect;
    void setAlpha(int alpha);

    int m_fadeCounter = 0;
    int m_alpha = 255;

    WindowOpening m_opening;
};

// The splash window while the start-up runs; null before and after.
extern TSplash* Splash;

} // namespace kt
