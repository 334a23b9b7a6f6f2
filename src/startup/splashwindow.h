#pragma once
// The splash window: the product title, the version, what the system is for, and a car that
// glides from the lower right towards the upper left. Four seconds after its load, at the end of
// a glide, or at once on a click of its empty area or its purpose statement or on a character
// key, it hands over to the sign-in window; it stays up behind that window until the sign-in.

#include "ui/windowkit.h"

#include <QWidget>

class QFrame;
class QLabel;
class QTimer;

namespace startup {

class SplashWindow : public QWidget {
    Q_OBJECT
public:
    explicit SplashWindow(QWidget* parent = nullptr);
    ~SplashWindow() override;

    // Records the start time, writes the version caption and starts the timer.
    void load();
    // Stops the timer and takes the window off the screen.
    void unload();

    // One tick of Timer1 (every 30 ms).
    void timer1Tick();

    // Left and top of the car picture Image2, in twips.
    int image2Left() const { return m_left; }
    int image2Top() const { return m_top; }

    // "Ver" major.minor.revision of this build.
    static QString versionCaption();
    static const QString& purposeText();

    QFrame* frame1() const { return m_frame1; }
    QLabel* lblProductName() const { return m_title; }
    QLabel* lblVersion() const { return m_version; }
    QLabel* label2() const { return m_label2; }
    QLabel* image1() const { return m_image1; }
    QLabel* image2() const { return m_image2; }
    QTimer* timer1() const { return m_timer1; }

signals:
    // Makes the sign-in window visible; repeated hand-overs change nothing more.
    void handOver();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void placeImage2();

    core::TwipsLayout m_layout;
    QFrame* m_frame1;
    QLabel* m_title;
    QLabel* m_version;
    QLabel* m_image1;
    QLabel* m_label2;
    QLabel* m_image2;
    QTimer* m_timer1;
    float m_start = 0; // seconds since midnight at the load, single precision
    int m_left = 7080;
    int m_top = 4560;
};

} // namespace startup
