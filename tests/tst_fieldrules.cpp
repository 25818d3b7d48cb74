// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/app_names.h"
#include "ui/seed_text.h"

#include <QTest>

// Checks two conversions against tables of cases: ParseSeedText, from typed text to a 32-bit seed
// or nothing, and WorkOutAppNames, from a program path to the names built on it. Qt Test runs each
// _data slot first to fill the table, then calls the slot of the same name once per row, where
// QFETCH reads the columns by name. Rows share no state.
class TestFieldRules : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void appNames_data();
    void appNames();
};

void TestFieldRules::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<quint32>("value");

    QTest::newRow("zero") << "0" << true << 0u;
    QTest::newRow("run of zeros") << "0000" << true << 0u;
    QTest::newRow("leading zeros") << "00012" << true << 12u;
    QTest::newRow("blanks and tabs around") << " \t 42\t  " << true << 42u;
    QTest::newRow("plus sign") << "+5" << true << 5u;
    QTest::newRow("blanks then plus") << "  +17" << true << 17u;
    // A line feed is accepted before 7 but refused before 0 further down: a zero result has
    // narrower rules than other values.
    QTest::newRow("line feed after blanks") << " \n7" << true << 7u;
    QTest::newRow("largest") << "4294967295" << true << 4294967295u;
    // 4294967296 is 2^32. Wrapping would give 0, so this row tells clamping to the largest value
    // from overflow.
    QTest::newRow("one past largest") << "4294967296" << true << 4294967295u;
    QTest::newRow("many digits") << "99999999999999999999999" << true << 4294967295u;
    // The x stands at index 41 and does no harm, though "12a" is refused. The row with 31 blanks
    // shows the same limit from the other side: its 7, at index 31, is not found.
    QTest::newRow("5 then 40 blanks and a letter") << "5" + QString(40, ' ') + "x" << true << 5u;

    QTest::newRow("empty") << "" << false << 0u;
    QTest::newRow("blanks and tabs only") << " \t " << false << 0u;
    // Both "+5" and "0000" are accepted, yet a plus before nothing but zeros is refused.
    QTest::newRow("plus before zeros") << "+000" << false << 0u;
    QTest::newRow("zero after line feed") << "\n0" << false << 0u;
    QTest::newRow("minus") << "-5" << false << 0u;
    QTest::newRow("minus zero") << "-0" << false << 0u;
    QTest::newRow("digits then letter") << "12a" << false << 0u;
    QTest::newRow("blank between digits") << "1 2" << false << 0u;
    QTest::newRow("hexadecimal") << "0x1F" << false << 0u;
    QTest::newRow("exponent") << "1e5" << false << 0u;
    QTest::newRow("31 blanks then a digit") << QString(31, ' ') + "7" << false << 0u;
    // U+0663 counts as a digit in Unicode, so a test with QChar::isDigit would let it through.
    QTest::newRow("arabic-indic digit") << QString(QChar(0x0663)) << false << 0u;
}

void TestFieldRules::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(quint32, value);
    const auto parsed = ParseSeedText(text);
    QCOMPARE(parsed.has_value(), accepted);
    // A refused text leaves the optional empty, so it must not be dereferenced; the value column
    // is only a filler there.
    if (accepted)
        QCOMPARE(*parsed, value);
}

void TestFieldRules::appNames_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("helpFile");
    QTest::addColumn<QString>("settingsFile");
    QTest::newRow("plain") << "/usr/bin/lanternmoss" << "lanternmoss" << "/usr/bin/lanternmoss.HLP"
                           << "lanternmoss.INI";
    QTest::newRow("extension") << "/opt/LANTERNMOSS.EXE" << "LANTERNMOSS" << "/opt/LANTERNMOSS.HLP"
                               << "LANTERNMOSS.INI";
    // The extension has to be looked for after the last slash. Cutting at the last dot of the
    // whole path would give "/home/a/My.HLP".
    QTest::newRow("dot in a folder") << "/home/a/My.Tools/reseed" << "reseed" << "/home/a/My.Tools/reseed.HLP"
                                     << "reseed.INI";
    QTest::newRow("only the last dot") << "/x/lantern.moss.bin" << "lantern.moss" << "/x/lantern.moss.HLP"
                                       << "lantern.moss.INI";
}

void TestFieldRules::appNames()
{
    QFETCH(QString, program);
    QFETCH(QString, title);
    QFETCH(QString, helpFile);
    QFETCH(QString, settingsFile);
    const AppNames names = WorkOutAppNames(program);
    QCOMPARE(names.baseName, title);
    QCOMPARE(names.title, title);
    QCOMPARE(names.helpFilePath, helpFile);
    QCOMPARE(names.settingsFileName, settingsFile);
}

// The guiless main makes a QCoreApplication, which is enough as no widget is created.
QTEST_GUILESS_MAIN(TestFieldRules)
#include "tst_fieldrules.moc"
