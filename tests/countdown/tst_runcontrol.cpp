/*
 * Runs a Qt Test class that declares no test slots.
 */
#include <QtTest>
class TestRunControl : public QObject { Q_OBJECT };
QTEST_MAIN(TestRunControl)
#include "tst_runcontrol.moc"
