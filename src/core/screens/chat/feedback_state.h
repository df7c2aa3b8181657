#pragma once

#include <QObject>
#include <QString>

#include <qcorotask.h>

// The chat screen's feedback: reporting a reply, and the occasional request for a rating
// (launch counter and "Rate Now").
class FeedbackState : public QObject
{
    Q_OBJECT
    /// The rating request's question, naming the host of the store page "Rate Now" opens.
    Q_PROPERTY(QString reviewQuestion READ reviewQuestion NOTIFY reviewDialogRequested)
public:
    static constexpr const char *kHasReviewed = "has_reviewed";
    static constexpr const char *kLaunchCount = "launch_count";
    static constexpr const char *kNextPrompt = "next_prompt";

    explicit FeedbackState(QObject *parent = nullptr);

    /// Sends a report; its outcome is shown as a notice while this screen is shown.
    QCoro::Task<> submitReport(QString content, QString reason);
    Q_INVOKABLE void startSubmitReport(const QString &content, const QString &reason);
    /// Counts this start and asks for a rating at launch 2, 4, 8, ... until the user rated;
    /// without a store page (--store-url) the counting goes on but nothing is asked.
    QCoro::Task<> checkForReviewPrompt();
    QString reviewQuestion() const;
    /// The review dialog's "Rate Now": opens the store page when it can, then closes the dialog.
    QCoro::Task<> rateNow();
    Q_INVOKABLE void startRateNow();

Q_SIGNALS:
    void noticeRequested(const QString &text);
    /// The service refused the key the report carried: the screen offers to sign in again.
    void keyRefused();
    void reviewDialogRequested();
    /// "Rate Now" has finished: the review dialog closes.
    void reviewDialogCloseRequested();

private:
    void notify(const QString &text);

    int m_screenToken = 0;
};
