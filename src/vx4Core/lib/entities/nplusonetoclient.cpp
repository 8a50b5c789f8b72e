#include "entities/nplusonetoclient.h"

const QString NPlusOneToClient::TABLE_NAME = QStringLiteral("n_plus_one_to_client");
