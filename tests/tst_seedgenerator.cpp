// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "savefile/seed_generator.h"

#include <QTest>

#include <ctime>

class TestSeedGenerator : public QObject {
    Q_OBJECT

private slots:
    void firstDraws_data();
    void firstDraws();
    void sameSeedSameSequence();
    void drawsStayInFifteenBits();
    void clockIsCalendarTime();
};

void TestSeedGenerator::firstDraws_data()
{
    QTest::addColumn<bool>("seeded");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<QList<quint32>>("draws");
    QTest::newRow("never seeded") << false << 0u << QList<quint32>{41, 18467, 6334, 26500};
    QTest::newRow("seed 0") << true << 0u << QList<quint32>{38, 7719, 21238};
    QTest::newRow("largest seed") << true << 4294967295u << QList<quint32>{35, 29739, 3374};
}

void TestSeedGenerator::firstDraws()
{
    QFETCH(bool, seeded);
    QFETCH(quint32, seed);
    QFETCH(QList<quint32>, draws);
    SeedGenerator generator;
    if (seeded)
        generator.SetGeneratorSeed(seed);
    for (quint32 expected : draws)
        QCOMPARE(generator.DrawSeed(), expected);
}

void TestSeedGenerator::sameSeedSameSequence()
{
    SeedGenerator first;
    SeedGenerator second;
    first.SetGeneratorSeed(1765000000u);
    second.SetGeneratorSeed(1765000000u);
    for (int i = 0; i < 100; ++i)
        QCOMPARE(first.DrawSeed(), second.DrawSeed());
}

void TestSeedGenerator::drawsStayInFifteenBits()
{
    SeedGenerator generator;
    generator.SetGeneratorSeed(123456789u);
    quint32 highest = 0;
    for (int i = 0; i < 100000; ++i)
        highest = std::max(highest, generator.DrawSeed());
    QCOMPARE(highest, 32767u);
}

void TestSeedGenerator::clockIsCalendarTime()
{
    const auto before = std::time(nullptr);
    const auto seconds = ReadClockSeconds();
    const auto after = std::time(nullptr);
    QVERIFY(seconds >= std::int32_t(before) && seconds <= std::int32_t(after));
}

QTEST_GUILESS_MAIN(TestSeedGenerator)
#include "tst_seedgenerator.moc"
