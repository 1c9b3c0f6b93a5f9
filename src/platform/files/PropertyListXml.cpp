// The XML form of property lists.
#include "platform/files/PropertyList.h"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <vector>

namespace {

// Splits the microsecond count with floor, so a time before 1970 still gets a fraction from 0 up:
// -1.5 s is -1500000 µs, which gives secs -2 and fraction 500000, written as
// 1969-12-31T23:59:58.500000Z. A fraction of zero is left out, so whole-second dates keep the
// plain form. Anything finer than a microsecond is dropped by the cast.
QString dateText(const Value::Date& date) {
    using namespace std::chrono;
    auto us = duration_cast<microseconds>(date.time_since_epoch()).count();
    auto secs = static_cast<qint64>(std::floor(static_cast<double>(us) / 1e6));
    auto fraction = us - secs * 1000000;
    QString text = QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc())
                       .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (fraction != 0)
        text += QStringLiteral(".%1").arg(fraction, 6, 10, QLatin1Char('0'));
    return text + QLatin1Char('Z');
}

// Takes only UTC text that ends in Z. After a dot there must be at least one digit and nothing but
// digits. The first six are kept and padded on the right, so ".5" gives 500000 µs and ".1234567"
// gives 123456. The microseconds are added to the whole seconds, which reads dateText's
// "23:59:58.500000Z" back as -1.5 s.
std::optional<Value::Date> parseDate(const QString& raw) {
    QString text = raw.trimmed();
    if (!text.endsWith(QLatin1Char('Z')))
        return std::nullopt;
    text.chop(1);
    std::int64_t micros = 0;
    if (int dot = text.indexOf(QLatin1Char('.')); dot >= 0) {
        QString digits = text.mid(dot + 1).left(6);
        bool ok = !digits.isEmpty();
        for (QChar c : text.mid(dot + 1))
            ok = ok && c.isDigit();
        if (!ok)
            return std::nullopt;
        micros = digits.leftJustified(6, QLatin1Char('0')).toLongLong();
        text.truncate(dot);
    }
    QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!dt.isValid())
        return std::nullopt;
    // fromString reads the fields as local time; this keeps the same date and clock fields but
    // takes them as UTC, as the Z says.
    dt.setTimeZone(QTimeZone::utc());
    // A date is kept in nanoseconds, which reach about 292 years either side
    // of 1970; a date beyond that is refused rather than overflowed.
    std::int64_t secs = dt.toSecsSinceEpoch();
    // 9e9 seconds is about 285 years, and 9e9 × 1e9 ns stays below the int64 limit of about
    // 9.22e18.
    constexpr std::int64_t reach = 9'000'000'000;
    if (secs < -reach || secs > reach)
        return std::nullopt;
    auto since = std::chrono::seconds(secs) + std::chrono::microseconds(micros);
    return Value::Date(std::chrono::duration_cast<Value::Date::duration>(since));
}

// The text of s when XML 1.0 can hold it exactly: valid UTF-8 whose every
// character is one XML allows (the writer would drop the others, U+0001 or
// U+FFFE for instance, and only flag an error) and reads back unchanged (a
// reader turns a carriage return into a line feed); nullopt otherwise.
std::optional<QString> xmlText(const std::string& s) {
    // Bytes that are not UTF-8 become U+FFFD in the QString, so the text does not convert back to
    // the same bytes and is refused.
    QString text = QString::fromStdString(s);
    if (text.toStdString() != s)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t c = text.at(i).unicode();
        // A carriage return is allowed but read back as a line feed.
        bool allowed =
            c == 0x9 || c == 0xA || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
        // A high surrogate followed by a low one is one character above U+FFFF and is allowed as a
        // pair. A lone surrogate falls outside both ranges above and is refused.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i;
            allowed = true;
        }
        if (!allowed)
            return std::nullopt;
    }
    return text;
}

// Writes root; false when a string or key in it cannot be written exactly.
bool writeValue(QXmlStreamWriter& w, const Value& root) {
    // Once a text is refused this stays false. Writing goes on with an empty string in its place,
    // and toXml then throws the whole output away.
    bool exact = true;
    auto text = [&exact](const std::string& s) {
        auto t = xmlText(s);
        exact = exact && t.has_value();
        return t.value_or(QString());
    };
    // Explicit stack: (value, next child index) so depth costs no native stack.
    struct Frame {
        const Value* value;
        std::size_t next;
        // A dictionary's entries are gathered as pointers into root once, so its frame can step
        // through them by index, the same way an array frame does. root is not changed while
        // writing, so the pointers stay valid.
        std::vector<const std::pair<const std::string, Value>*> entries;
    };
    std::vector<Frame> stack;
    // Scalars are written whole at once. A container writes only its start tag and pushes a frame,
    // and the loop below writes its children. A null matches no branch and writes nothing; toXml
    // refuses nulls before it gets here.
    auto open = [&](const Value& v) {
        if (auto b = v.asBool()) {
            w.writeEmptyElement(*b ? QStringLiteral("true") : QStringLiteral("false"));
        } else if (auto i = v.asInteger()) {
            w.writeTextElement(QStringLiteral("integer"), QString::number(*i));
        } else if (auto d = v.asReal()) {
            // 17 significant digits are enough for any double to read back with the same value.
            w.writeTextElement(QStringLiteral("real"), QString::number(*d, 'g', 17));
        } else if (auto s = v.asString()) {
            w.writeTextElement(QStringLiteral("string"), text(*s));
        } else if (auto data = v.asData()) {
            QByteArray bytes(reinterpret_cast<const char*>(data->data()),
                             static_cast<qsizetype>(data->size()));
            w.writeTextElement(QStringLiteral("data"), QString::fromLatin1(bytes.toBase64()));
        } else if (auto date = v.asDate()) {
            w.writeTextElement(QStringLiteral("date"), dateText(*date));
        } else if (v.isArray()) {
            w.writeStartElement(QStringLiteral("array"));
            stack.push_back({&v, 0, {}});
        } else if (auto dict = v.asDictionary()) {
            w.writeStartElement(QStringLiteral("dict"));
            Frame frame{&v, 0, {}};
            for (const auto& entry : *dict)
                frame.entries.push_back(&entry);
            stack.push_back(std::move(frame));
        }
    };
    open(root);
    while (!stack.empty()) {
        // top is not used after open, because open may push onto stack and move its elements.
        Frame& top = stack.back();
        if (auto array = top.value->asArray()) {
            if (top.next < array->size()) {
                open((*array)[top.next++]);
                continue;
            }
        } else if (top.next < top.entries.size()) {
            const auto* entry = top.entries[top.next++];
            w.writeTextElement(QStringLiteral("key"), text(entry->first));
            open(entry->second);
            continue;
        }
        // A container with no children left gets its end tag and is popped, and the loop goes back
        // to its parent's next child.
        w.writeEndElement();
        stack.pop_back();
    }
    return exact;
}

// Walks the whole tree with a vector as the stack and stops at the first null it finds.
bool holdsNull(const Value& root) {
    std::vector<const Value*> todo{&root};
    while (!todo.empty()) {
        const Value* v = todo.back();
        todo.pop_back();
        if (v->isNull())
            return true;
        if (auto a = v->asArray())
            for (const auto& item : *a)
                todo.push_back(&item);
        if (auto d = v->asDictionary())
            for (const auto& [key, item] : *d)
                todo.push_back(&item);
    }
    return false;
}

// The root counts as depth 1, and each container adds one for its children. So 512 nested arrays
// that hold a number give 513.
int depthOf(const Value& root) {
    int deepest = 0;
    std::vector<std::pair<const Value*, int>> todo{{&root, 1}};
    while (!todo.empty()) {
        auto [v, depth] = todo.back();
        todo.pop_back();
        deepest = std::max(deepest, depth);
        if (auto a = v->asArray())
            for (const auto& item : *a)
                todo.push_back({&item, depth + 1});
        if (auto d = v->asDictionary())
            for (const auto& [key, item] : *d)
                todo.push_back({&item, depth + 1});
    }
    return deepest;
}

} // namespace

std::optional<std::string> PropertyList::toXml(const Value& value) {
    // Values nested deeper than maxDepth + 1 levels are refused, so a tree that passes here is
    // never deeper than that.
    if (holdsNull(value) || depthOf(value) > maxDepth + 1)
        return std::nullopt;
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(-1); // tabs
    w.writeStartDocument(QStringLiteral("1.0"));
    w.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    w.writeStartElement(QStringLiteral("plist"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    // A string or key that XML cannot hold exactly makes the whole conversion fail, rather than
    // write a changed text.
    if (!writeValue(w, value))
        return std::nullopt;
    w.writeEndElement();
    w.writeEndDocument();
    if (w.hasError())
        return std::nullopt;
    return std::string(out.constData(), static_cast<std::size_t>(out.size()));
}

std::optional<Value> PropertyList::parseXml(std::string_view bytes, int* skipped) {
    // fromRawData does not copy, so bytes must stay alive while r reads. They do, because r lives
    // only inside this call.
    QXmlStreamReader r(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // Containers being filled; a dictionary also keeps the key awaiting its value.
    struct Frame {
        Value value;
        std::optional<std::string> key;
    };
    std::vector<Frame> stack;
    std::optional<Value> result;
    bool inPlist = false;

    // A structural error: strict reading gives nothing; lenient reading keeps
    // the outermost container as read so far.
    auto fail = [&]() -> std::optional<Value> {
        if (!skipped)
            return std::nullopt;
        ++*skipped;
        if (!stack.empty())
            return std::move(stack.front().value);
        return result;
    };
    // An unreadable value: strict reading fails; lenient reading drops it and its key.
    auto unreadable = [&]() -> bool {
        if (!skipped)
            return false;
        ++*skipped;
        if (!stack.empty())
            stack.back().key.reset();
        return true;
    };

    // At the top level only one value is taken, and a second one fails. In an array the value is
    // appended. In a dictionary it needs a waiting key, and a repeated key keeps the later value.
    auto place = [&](Value v) -> bool {
        if (stack.empty()) {
            if (result)
                return false;
            result = std::move(v);
            return true;
        }
        Frame& top = stack.back();
        if (auto* array = std::get_if<Value::Array>(&top.value.storage)) {
            array->push_back(std::move(v));
            return true;
        }
        auto& dict = std::get<Value::Dictionary>(top.value.storage);
        if (!top.key)
            return false;
        dict.insert_or_assign(std::move(*top.key), std::move(v));
        top.key.reset();
        return true;
    };

    while (!r.atEnd()) {
        auto token = r.readNext();
        if (token == QXmlStreamReader::EndElement) {
            auto name = r.name();
            if (name == QLatin1String("array") || name == QLatin1String("dict")) {
                // Closing a dictionary while a key still waits for its value is a structural
                // error.
                if (stack.empty() || stack.back().key)
                    return fail();
                Value done = std::move(stack.back().value);
                stack.pop_back();
                if (!place(std::move(done)))
                    return fail();
            } else if (name == QLatin1String("plist")) {
                inPlist = false;
            }
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        auto name = r.name();
        if (name == QLatin1String("plist")) {
            // A plist start tag is refused inside another plist, after a value, or inside a
            // container.
            if (inPlist || result || !stack.empty())
                return fail();
            inPlist = true;
            continue;
        }
        if (name == QLatin1String("array") || name == QLatin1String("dict")) {
            // With the stack already holding maxDepth + 1 containers, another one is refused
            // rather than pushed.
            if (static_cast<int>(stack.size()) >= maxDepth + 1)
                return fail();
            // A container inside a dictionary must come after its key.
            if (!stack.empty() && stack.back().value.isDictionary() && !stack.back().key)
                return fail();
            stack.push_back({name == QLatin1String("array") ? Value(Value::Array{})
                                                            : Value(Value::Dictionary{}),
                             std::nullopt});
            continue;
        }
        if (name == QLatin1String("key")) {
            if (stack.empty() || !stack.back().value.isDictionary() || stack.back().key)
                return fail();
            // readElementText reads up to and including the end tag. So the loop never sees
            // EndElement for key or for scalars, only for array, dict and plist.
            stack.back().key = r.readElementText().toStdString();
            continue;
        }
        Value v;
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            v = Value(name == QLatin1String("true"));
            // The empty true or false element still has an end token, and skipping it here keeps
            // that token out of the loop.
            r.skipCurrentElement();
        } else if (name == QLatin1String("string")) {
            v = Value(r.readElementText().toStdString());
        } else if (name == QLatin1String("integer")) {
            bool ok = false;
            qlonglong i = r.readElementText().trimmed().toLongLong(&ok);
            if (!ok) {
                if (unreadable())
                    continue;
                return fail();
            }
            v = Value(static_cast<std::int64_t>(i));
        } else if (name == QLatin1String("real")) {
            bool ok = false;
            double d = r.readElementText().trimmed().toDouble(&ok);
            if (!ok) {
                if (unreadable())
                    continue;
                return fail();
            }
            v = Value(d);
        } else if (name == QLatin1String("data")) {
            // simplified turns runs of whitespace, line breaks included, into single spaces, and
            // replace then removes them. So base64 split over lines decodes, while any other stray
            // character aborts the decoding.
            auto decoded = QByteArray::fromBase64Encoding(
                r.readElementText().toLatin1().simplified().replace(' ', ""),
                QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) {
                if (unreadable())
                    continue;
                return fail();
            }
            v = Value(Value::Data(decoded.decoded.begin(), decoded.decoded.end()));
        } else if (name == QLatin1String("date")) {
            auto date = parseDate(r.readElementText());
            if (!date) {
                if (unreadable())
                    continue;
                return fail();
            }
            v = Value(*date);
        } else {
            // In lenient mode an unknown element is skipped together with its content. If the
            // reader already has an error, the problem is in the XML itself and cannot be skipped.
            if (!r.hasError() && unreadable()) {
                r.skipCurrentElement();
                continue;
            }
            return fail();
        }
        // readElementText sets an error when a text element holds a child element, and that counts
        // as a structural failure.
        if (r.hasError() || !place(std::move(v)))
            return fail();
    }
    // Reaching the end with containers still open, or with a reader error, fails. In lenient mode
    // it returns the outermost container as read so far.
    if (r.hasError() || !stack.empty())
        return fail();
    return result;
}
