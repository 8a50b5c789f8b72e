#include "createclientflow.h"

#include "appcore/appenv.h"
#include "entities/client.h"
#include "flows/boundinsert.h"
#include "flows/flowfactory.h"
#include "logic/logicservice.h"
#include "services/businessaccess/businessaccessservice.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QUuid>

VX_REGISTER_FLOW("create_client", CreateClientFlow)

namespace {
// The business rule on client uniqueness.
constexpr int kClientUniqueAction = 11;

QString createClientTr(const char *text)
{
    return QCoreApplication::translate("CreateClientFlow", text);
}

struct ClientName
{
    QString lastname;
    QString firstname;
    QString patronymic;
};

// "Last First Patronymic": one word is a first name; words after the third
// are dropped.
ClientName splitClientName(const QString &fullname)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = fullname.trimmed().split(blanks, Qt::SkipEmptyParts);
    ClientName name;
    if (words.size() == 1) {
        name.firstname = words.at(0);
    } else if (words.size() >= 2) {
        name.lastname = words.at(0);
        name.firstname = words.at(1);
        if (words.size() >= 3)
            name.patronymic = words.at(2);
    }
    return name;
}

QDate birthdayInYear(const QDate &born, int year)
{
    int day = born.day();
    if (born.month() == 2 && day == 29 && !QDate::isLeapYear(year))
        day = 28;
    return QDate(year, born.month(), day);
}
}

CreateClientFlow::CreateClientFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("create_client_flow"))
{
}

QFuture<QList<QJSValue>> CreateClientFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][CREATECLIENT]",
                      [this](FlowFrame &frame) { return save(frame); });
}

void CreateClientFlow::setToday(const QDate &today)
{
    m_today = today;
}

bool CreateClientFlow::isInBirthdayWindow(const QDate &born, const QDate &today, int before,
                                          int after)
{
    if (!born.isValid() || !today.isValid())
        return false;
    const QDate from = today.addDays(-qint64(before));
    const QDate to = today.addDays(after);
    if (from > to)
        return false;
    // A window of a whole year holds every birthday.
    if (from.daysTo(to) >= 365)
        return true;
    for (int year = from.year(); year <= to.year(); ++year) {
        const QDate birthday = birthdayInYear(born, year);
        if (birthday >= from && birthday <= to)
            return true;
    }
    return false;
}

QList<QJSValue> CreateClientFlow::save(FlowFrame &frame) const
{
    const ClientName name = splitClientName(m_args.text(QStringLiteral("fullname")));

    QJsonObject uniqueness = m_args.json();
    uniqueness.insert(QStringLiteral("firstName"), name.firstname);
    uniqueness.insert(QStringLiteral("lastName"), name.lastname);
    const AccessResult access = m_businessAccess->check(kClientUniqueAction, QVariant(uniqueness));
    if (!access.allowed)
        throw TextException(createClientTr("Невозможно создать"), access.message);

    const QString uuid = m_args.text(QStringLiteral("uuid"));
    const int discountId = m_args.integer(QStringLiteral("discountId"));
    const QString bornDate = m_args.text(QStringLiteral("bornDate"));
    const qint64 now = QDateTime::currentSecsSinceEpoch();

    Client client;
    if (uuid.isEmpty()) {
        client.set_uuid(QUuid::createUuid().toString(QUuid::WithoutBraces));
        client.set_id(0);
        client.set_created_at(now);
        client.set_updated_at(now);
        if (discountId != 0) {
            const Discount discount = m_logic->discount(discountId).discount().result();
            int bonus = discount.welcome_bonus;
            const QDate born = QDate::fromString(bornDate, QStringLiteral("yyyy-MM-dd"));
            if (discount.birthday_bonus != 0
                && isInBirthdayWindow(born, m_today.isValid() ? m_today : QDate::currentDate(),
                                      discount.birthday_before_days,
                                      discount.birthday_after_days))
                bonus += discount.birthday_bonus;
            client.set_bonus_balance(bonus);
        }
    } else {
        client = m_logic->client(uuid).client().result();
        // Saved under an unknown uuid the row would be a new client with an
        // empty uuid; callers edit stored clients only.
        if (client.uuid.isEmpty())
            throw TextException(createClientTr("Невозможно создать"),
                                createClientTr("Клиент не найден"));
        client.set_updated_at(now);
    }

    // A field the form leaves out is cleared.
    client.set_firstname(name.firstname);
    client.set_lastname(name.lastname);
    client.set_patronymic(name.patronymic);
    client.set_phone_number(m_args.text(QStringLiteral("phone")));
    client.set_date_birth(bornDate);
    client.set_is_male(m_args.boolean(QStringLiteral("isMale")));
    client.set_email(m_args.text(QStringLiteral("email")));
    client.set_card_number(m_args.text(QStringLiteral("cardNumber")));
    client.set_comment(m_args.text(QStringLiteral("comment")));
    client.set_discount_id(discountId);

    BoundInsert::insert(frame, client);
    frame.journal(client);
    frame.changed(Client::TABLE_NAME);
    return {};
}
