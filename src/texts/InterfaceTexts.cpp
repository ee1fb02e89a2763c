#include "texts/InterfaceTexts.h"

#include <iterator>
#include <map>
#include <stdexcept>

namespace {

struct Entry {
    int id;
    const char* utf8;
};

// Kept as UTF-8 in the source. Latin-1 holds every character of them but the ellipsis.
constexpr Entry kTexts[] = {
    {65152, "E-mail generado por Tolvane "},
    {65153, "Parar"},
    {65154, "Iniciar"},
    {65155, "Remitente:"},
    {65156, "Destinatario:"},
    {65157, "Periodo:"},
    {65158, "Directorio de eMule:"},
    {65159, "minutos"},
    {65160, "Acerca"},
    {65161, "Opciones"},
    {65162, "Introducción"},
    {65168, "Ruta de acceso de Emule"},
    {65169, "conectado"},
    {65170, "desconectado"},
    {65171, "Hola "},
    {65172, "Usted está "},
    {65173, "Servidor: "},
    {65174, "Velocidad de descarga: "},
    {65175, "Velocidad de envío: "},
    {65176, "Tiene "},
    {65177, " clientes en espera"},
    {65178, "Su estadística"},
    {65179, "Realizado"},
    {65180, "Está descargando estos archivos: "},
    {65181, "Nombre"},
    {65182, "Tamaño total"},
    {65183, "Transferido"},
    {65197, "E-mail del remitente"},
    {65198, "E-mail del destinatario"},
    {65199, "Periodo"},
    {65300,
     "La conexión cifrada falló en cuanto empezó: el puerto %1 probablemente espera el otro "
     "modo de seguridad (securite=tls para el 465, securite=starttls para el 587)."},
    {65301, "El servidor exige STARTTLS antes de continuar: elija securite=starttls."},
    {65302,
     "El servidor rechazó el inicio de sesión: compruebe utilisateur y la contraseña; "
     "muchos proveedores exigen una contraseña de aplicación para este uso."},
    {65303,
     "El certificado del servidor no es de confianza (sujeto: %1; emisor: %2; huella "
     "SHA-256: %3). Si es el de su servidor, empreinte=%3 en config.ini lo acepta."},
    {65304,
     "Nadie respondió en el puerto 25: su proveedor de Internet probablemente bloquea ese "
     "puerto; envíe el correo por el servidor de su proveedor (serveur, utilisateur)."},
    {65305,
     "El servidor del destinatario rechazó la entrega directa desde esta conexión: envíe "
     "el correo por el servidor de su proveedor (serveur, utilisateur)."},
    {65500, "Tolvane: descarga completada"},
    {65501, "Tolvane: eMule desconectado"},
    {65502, "Tolvane: eMule conectado de nuevo"},
    {65503, "Tolvane: eMule no responde"},
    {65504, "Tolvane: eMule responde de nuevo"},
    {65505, "Descarga completada: "},
    {65506, "eMule desconectado"},
    {65507, "eMule conectado de nuevo"},
    {65508, "eMule no responde desde"},
    {65509, "eMule responde de nuevo"},
    {65510, " el "},
    {65511, " a las "},
    {65512, "Avisos"},
    {65513, "Enviar un aviso cuando:"},
    {65514, "una descarga se completa"},
    {65515, "eMule pierde la conexión (y la recupera)"},
    {65516, "eMule deja de responder (y vuelve)"},
    {65517, "Demora:"},
    {65400, "Servidor"},
    {65401, "Servidor:"},
    {65402, "Puerto:"},
    {65403, "Seguridad:"},
    {65404, "Usuario:"},
    {65405, "Contraseña:"},
    {65406, "Archivo CA:"},
    {65407, "Huella SHA-256:"},
    {65408, "Enviar prueba"},
    {65409, "entrega directa"},
    {65410, "ninguna"},
    {65411, "Conectando…"},
    {65412, "Cifrando…"},
    {65413, "Autenticando…"},
    {65414, "Enviando…"},
    {65415, "Esperando a que termine el correo del ciclo…"},
    {65416, "Correo de prueba: no se pudo leer el estado de eMule."},
    {65800, "Progreso"},
    {65801, "Estado"},
    {65802, "Velocidad"},
    {65803, "Tiempo restante"},
    {65804, "Descargando"},
    {65805, "En pausa"},
    {65806, "Parada"},
    {65807, "Sin fuentes completas"},
    {65808, "visto completo hace %1 días"},
    {65809, "Completadas desde el último informe"},
    {65810, "Total"},
    {65811, "%1 descargas"},
    {65812, "%1 h %2 min"},
    {65813, "%1 min"},
    {65814, "1 día"},
    {65815, "%1 días"},
    {65816, "—"},
    {65817, "< 1 min"},
    {65818, "Tolvane"},
    {65900, "La contraseña del llavero guardada como %1 pasa a la clave %2."},
    {65901,
     "La conexión cifrada falló en cuanto empezó: el puerto %1 probablemente espera el otro "
     "modo de «Seguridad» (TLS para el 465, STARTTLS para el 587)."},
    {65902, "El servidor exige STARTTLS antes de continuar: elija STARTTLS en «Seguridad»."},
    {65903,
     "El servidor rechazó el inicio de sesión: compruebe «Usuario» y «Contraseña»; "
     "muchos proveedores exigen una contraseña de aplicación para este uso."},
    {65904,
     "El certificado del servidor no es de confianza (sujeto: %1; emisor: %2; huella "
     "SHA-256: %3). Si es el de su servidor, copie %3 en «Huella del certificado» para "
     "aceptarlo."},
    {65905,
     "Nadie respondió en el puerto 25: su proveedor de Internet probablemente bloquea ese "
     "puerto; envíe el correo por el servidor de su proveedor («Servidor», «Usuario»)."},
    {65906,
     "El servidor del destinatario rechazó la entrega directa desde esta conexión: envíe "
     "el correo por el servidor de su proveedor («Servidor», «Usuario»)."},
    {65907, "Compruebe serveur y port en config.ini: ahí nadie acepta conexiones."},
    {65908, "Compruebe «Servidor» y «Puerto»: ahí nadie acepta conexiones."},
    {65910, "nadie escucha en %1:%2"},
    {65911, "%1:%2 no respondió a tiempo"},
    {65912, "%1:%2 cerró la conexión"},
    {65913, "no se encuentra la dirección de %1"},
    {65914, "la red no llega a %1:%2"},
    {65915, "la conexión con %1:%2 falló"},
    {65916, "la negociación cifrada (TLS) con %1:%2 no terminó a tiempo"},
    {65917, "la negociación cifrada (TLS) con %1:%2 falló"},
    {65918, "el certificado de %1:%2 fue rechazado"},
    {65600, "%1 (en %2)"},
    {65601, "Falta «%1»: escriba una dirección de correo, como nombre@example.org."},
    {65602,
     "«%1» no es una dirección de correo utilizable: escriba una sola dirección, como "
     "nombre@example.org, sin acentos."},
    {65603, "«%1» debe ser un número entero de minutos, de 1 a %2."},
    {65604,
     "Falta «%1»: elija el directorio de eMule (el que contiene onlinesig.dat) o el de aMule "
     "(~/.aMule)."},
    {65605, "«%1»: el directorio %2 no existe. Elija el directorio de eMule o el de aMule."},
    {65606,
     "«%1»: %2 no parece el directorio de eMule ni el de aMule: no contiene preferences.ini ni "
     "config/preferences.ini (eMule) ni amule.conf (aMule). Elija el directorio correcto."},
    {65607,
     "Todavía no existe %1: eMule solo lo escribe con la firma en línea activada. El primer "
     "envío la activa; cierre eMule antes de ese envío y vuelva a abrirlo después, o active la "
     "firma en línea en las opciones de eMule."},
    {65608,
     "«%1» debe ser un número de puerto de 1 a 65535 (vacío: el puerto habitual del modo de "
     "seguridad)."},
    {65609, "«%1» debe ser %2."},
    {65610, "No hay ninguna contraseña guardada para %2 en %3: escríbala en «%1» y pulse Guardar."},
    {65611,
     "No hay ninguna contraseña guardada para %1 en %2: guárdela con tolvane --set-password."},
    {65612, "«%1» no se puede usar: %2"},
    {65614, "starttls, tls o aucune"},
    {65615, "STARTTLS, TLS o ninguna"},
    {65616, "Tolvane: revise los ajustes"},
    {65620, "Pare el envío para cambiar los ajustes."},
    {65621, "Guardar"},
    {65622, "Descartar"},
    {65623, "Tolvane: cambios sin guardar"},
    {65624, "Hay cambios en los ajustes que no se han guardado. ¿Guardarlos?"},
    {65625, "Ajustes guardados."},
    {65630, "Mostrar"},
    {65631, "Enviar informe ahora"},
    {65632, "Salir"},
    {65633, "Tolvane: envío parado"},
    {65634, "Tolvane: próximo informe a las %1"},
    {65635,
     "Tolvane sigue enviando informes desde la bandeja del sistema. «Salir», en el menú de su "
     "icono, lo cierra."},
    {65637, "; aviso: %1"},
    {65638, "minuto"},
    {65639, "Iniciar con la sesión (en la bandeja del sistema)"},
    {65640, "De 1 a %1 minutos; 0: solo avisos, con los avisos activos"},
    {65636,
     "El envío de informes está en marcha y no hay bandeja del sistema donde dejarlo. ¿Salir "
     "y parar el envío?"},
};

constexpr bool IdsAreUnique() {
    for (std::size_t i = 0; i < std::size(kTexts); ++i) {
        for (std::size_t j = i + 1; j < std::size(kTexts); ++j) {
            if (kTexts[i].id == kTexts[j].id) {
                return false;
            }
        }
    }
    return true;
}
// Texts are added from several places of the program; a reused id would silently hide one.
static_assert(IdsAreUnique(), "two interface texts share an id: give the newer one a free id");

// The report and the mail need Latin-1, which has no ellipsis and no dash: there they are
// spelt "..." and "-", the characters of the table outside Latin-1, rather than lost as "?".
const std::map<int, std::string>& latin1Table() {
    static const std::map<int, std::string> table = [] {
        std::map<int, std::string> result;
        for (const Entry& entry : kTexts) {
            QString text = QString::fromUtf8(entry.utf8);
            text.replace(QChar(0x2026), QStringLiteral("..."));
            text.replace(QChar(0x2014), QStringLiteral("-"));
            result.emplace(entry.id, text.toLatin1().toStdString());
        }
        return result;
    }();
    return table;
}

// The window shows the texts as written, ellipsis included.
const std::map<int, QString>& unicodeTable() {
    static const std::map<int, QString> table = [] {
        std::map<int, QString> result;
        for (const Entry& entry : kTexts) {
            result.emplace(entry.id, QString::fromUtf8(entry.utf8));
        }
        return result;
    }();
    return table;
}

[[noreturn]] void UnknownText(int id) {
    throw std::out_of_range("no interface text " + std::to_string(id));
}

}  // namespace

const std::string& LoadText(int id) {
    const auto& table = latin1Table();
    const auto found = table.find(id);
    if (found == table.end()) {
        UnknownText(id);
    }
    return found->second;
}

QString MinutesWord(long long count) {
    return LoadQText(count == 1 || count == -1 ? texts::CaptionMinute : texts::CaptionMinutes);
}

QString LoadQText(int id) {
    const auto& table = unicodeTable();
    const auto found = table.find(id);
    if (found == table.end()) {
        UnknownText(id);
    }
    return found->second;
}
