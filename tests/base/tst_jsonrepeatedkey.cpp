// The repeated-key check that comes before every parse of outside JSON.
#include "jsonrepeatedkey.h"

#include <QtTest>

// Runs small JSON texts through JsonRepeatedKey. One table checks the yes or no of find(), the
// other the reason that examine() gives, and also that find() is true exactly when that reason is
// not None. A text is refused for a key repeated within one object or because it can't be read as
// JSON; when both apply, the one met first decides.
Q_DECLARE_METATYPE(JsonRepeatedKey::Finding)

class TestJsonRepeatedKey : public QObject
{
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void findings_data();
    void findings();
};

void TestJsonRepeatedKey::texts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("refused");
    QTest::newRow("distinct keys") << QByteArray(R"({"a": 1, "b": [1, 2], "c": {"a": 1}})") << false;
    QTest::newRow("same key in sibling objects") << QByteArray(R"([{"row": 1}, {"row": 2}])") << false;
    QTest::newRow("same key in inner and outer object") << QByteArray(R"({"a": {"a": {"a": 1}}})") << false;
    QTest::newRow("keys differing in case") << QByteArray(R"({"row": 1, "Row": 1})") << false;
    QTest::newRow("top-level array") << QByteArray(R"([1, "x", null, true, -0.5e3])") << false;
    QTest::newRow("array key twice") << QByteArray(R"({"a": [1], "a": [2]})") << true;
    QTest::newRow("scalar key twice") << QByteArray(R"({"a": 1, "a": 1})") << true;
    // The outer object's keys must still be known after an inner object has closed.
    QTest::newRow("repeat after an inner object") << QByteArray(R"({"a": {"b": 1, "c": 2}, "a": 2})") << true;
    QTest::newRow("repeat in an inner object") << QByteArray(R"({"x": [{"k": 1}, {"k": {}, "k": []}]})") << true;
    QTest::newRow("repeat through an escape") << QByteArray(R"({"ab": 1, "a\u0062": 2})") << true;
    QTest::newRow("empty key twice") << QByteArray(R"({"": 1, "": 2})") << true;
    QTest::newRow("not JSON") << QByteArray(R"({"a": 1,)") << true;
    QTest::newRow("empty text") << QByteArray() << true;
    QTest::newRow("trailing text") << QByteArray(R"({"a": 1} x)") << true;
    QTest::newRow("unpaired surrogate escape") << QByteArray(R"({"a": "\ud800"})") << true;
}

void TestJsonRepeatedKey::texts()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, refused);
    QCOMPARE(JsonRepeatedKey::find(text), refused);
}

void TestJsonRepeatedKey::findings_data()
{
    using Finding = JsonRepeatedKey::Finding;
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Finding>("finding");
    QTest::newRow("distinct keys") << QByteArray(R"({"a": [1], "b": {}})") << Finding::None;
    QTest::newRow("array key twice") << QByteArray(R"({"a": [1], "a": [2]})") << Finding::RepeatedKey;
    // The second "a" comes before the stray x, so the repeat is reported.
    QTest::newRow("repeat before unreadable text") << QByteArray(R"({"a": 1, "a": 2, x)") << Finding::RepeatedKey;
    QTest::newRow("not JSON") << QByteArray(R"({"a": 1,)") << Finding::Unreadable;
    // Here the bad escape comes first, and the later repeat of "a" no longer counts.
    QTest::newRow("repeat after unreadable text") << QByteArray(R"({"b": "\ud800", "a": [], "a": []})") << Finding::Unreadable;
}

void TestJsonRepeatedKey::findings()
{
    QFETCH(QByteArray, text);
    QFETCH(JsonRepeatedKey::Finding, finding);
    QCOMPARE(JsonRepeatedKey::examine(text), finding);
    // Ties the two calls together: Unreadable must be refused as well as RepeatedKey.
    QCOMPARE(JsonRepeatedKey::find(text), finding != JsonRepeatedKey::Finding::None);
}

QTEST_GUILESS_MAIN(TestJsonRepeatedKey)
#include "tst_jsonrepeatedkey.moc"
