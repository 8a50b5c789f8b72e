#include "entities/client.h"

const QString Client::TABLE_NAME = QStringLiteral("client");

Client::Client()
{
    is_male = true;
    is_active = true;
}
