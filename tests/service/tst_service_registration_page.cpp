#include <QtTest>
class TstServiceRegistrationPage : public QObject
{
    Q_OBJECT
};
QTEST_MAIN(TstServiceRegistrationPage)
#include "tst_service_registration_page.moc"
