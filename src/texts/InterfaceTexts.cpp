/*
 * Turns a numeric text id into wording in the chosen language, with the Spanish sentences compiled
 * into a table and the translations read from Qt catalogues. A request goes through TextIn, which
 * first requires the id to exist in the Spanish table, then asks Translation for the wanted
 * language and falls back to Spanish where that gives nothing. LoadQText hands the result out as
 * it is, while LoadText converts it to Latin-1 and keeps it. The current language is one shared
 * variable that SetLanguage changes, so texts fetched before a switch stay in the old language
 * until they are fetched again.
 */
#include "texts/InterfaceTexts.h"

#include <QLocale>
#include <QTranslator>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>

// The compiled translations are resources of this library; a static library's resources are
// registered only when asked for
// (outside the unnamed namespace: the registering function has external linkage).
static void RegisterTranslations() {
    // The lambda runs once, when this static is first initialised, and later calls pass straight
    // through. The variable exists only to get that once-only run; its value is never used, hence
    // the cast to void below. TranslatorOf calls this before each first load of a language, so for
    // "en" and then "fr" the registration still happens a single time.
    static const bool registered = [] {
        // The argument must match the base name of the Qt resource collection, because the macro
        // builds the name of the registering function from it. Without this call the ":/i18n/"
        // paths may not be found in a static build. Every load would then fail without an error
        // and the program would show Spanish in place of the other languages.
        Q_INIT_RESOURCE(translations);
        return true;
    }();
    (void)registered;
}

namespace {

// One row of the table: a number and its Spanish wording. The rows are grouped by subject and not
// sorted by number (67301 to 67305 stand between 65511 and 65512), so lookups must walk the table
// and cannot use a binary search. A new row may go anywhere as long as its id is free.
struct Entry {
    // The same number, written in decimal, is the source text under which the catalogues hold the
    // translation: 65153 is looked up as "65153". Renumbering a row therefore cuts it off from its
    // translations, and TextIn would show the Spanish text until the catalogues follow.
    int id;
    // Points to a string literal, so nothing is owned or freed. Three things in the wording are
    // functional: spaces at either end belong to the text ("Hola "), a "|" parts the singular from
    // the plural for CountedText, and %1, %2 are filled by number and not by position. Text 67108
    // uses %3 before %2, for instance, so a translation may reorder the markers but must keep
    // their numbers.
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
    {67301, "aviso: descarga completada: %1 (%2 bytes)"},
    {67302, "aviso: eMule desconectado desde las %1 de %2"},
    {67303, "aviso: eMule conectado de nuevo a %1"},
    {67304, "aviso: eMule no responde desde las %1"},
    {67305, "aviso: eMule responde de nuevo"},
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
    {65802, "Velocidad"},
    {65804, "Descargando"},
    {65805, "En pausa"},
    {65806, "Parada"},
    {65809, "Completadas desde el último informe"},
    {65810, "Total"},
    {65811, "%1 descarga|%1 descargas"},
    {65812, "%1 h %2 min"},
    {65813, "%1 min"},
    {65815, "%1 día|%1 días"},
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
     "SHA-256: %3). Si es el de su servidor, copie %3 en «Huella SHA-256» para "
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
    {65602, "«%1»: %2. Por ejemplo: José Pérez <jose@example.org>."},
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
    {65610, "«%1»: no hay contraseña guardada para %2 en %3; escríbala y pulse Guardar."},
    {65611,
     "No hay ninguna contraseña guardada para %1 en %2: guárdela con tolvane --set-password."},
    {65612, "«%1» no se puede usar: %2"},
    {65614, "starttls, tls o aucune"},
    {65615, "STARTTLS, TLS o ninguna"},
    {65616, "Tolvane: revise los ajustes"},
    {65621, "Guardar"},
    {65622, "Descartar"},
    {65623, "Tolvane: cambios sin guardar"},
    {65624, "Hay cambios en los ajustes que no se han guardado. ¿Guardarlos?"},
    {65625, "Ajustes guardados."},
    {67800, "Versión %1"},
    {67801, "Elegir el directorio de eMule"},
    {67802, "Elegir el archivo CA"},
    {67803, "Certificados (*.pem *.crt *.cer);;Todos los archivos (*)"},
    {67804, "Cancelar"},
    {67805, "Pasos de la prueba"},
    {67806, "Estado"},
    {67807, "Envío parado."},
    {67808, "Enviando un informe cada %1 a %2."},
    {67809, "Solo avisos, enviados a %1."},
    {67810, "Próximo informe a las %1."},
    {67811, "Último informe %1: %2"},
    {67812, "Último informe %1: falló: %2"},
    {67813, "Aviso: %1"},
    {67814, "Hay cambios sin guardar."},
    {67815, "Hay cambios sin guardar: «Guardar» los aplica desde el próximo informe."},
    {67816, "Ajustes guardados: se aplican desde el próximo informe."},
    {67817, "Ocultar"},
    {67818, "El informe no se pudo enviar: %1"},
    {67819, "El informe se envía de nuevo: %1"},
    {67820, "Para recibir el primer informe:"},
    {67823, "%1: %2"},
    {67824, "«Opciones»: remitente, destinatario, periodo y directorio de eMule."},
    {67825, "«Servidor»: el correo sale por el servidor de su proveedor."},
    {67826,
     "«Servidor»: escriba el servidor de su proveedor (recomendado). Sin él, el correo se "
     "entrega directamente, y desde una conexión de casa rara vez llega."},
    {67827, "«Enviar prueba» en «Servidor»: el correo debe llegar."},
    {67828, "«Iniciar»: un informe cada periodo."},
    {67829, "(guardada en el llavero)"},
    {67830, "(guardada en config.ini)"},
    {67835,
     "El servidor no saludó: si espera TLS directo (como el puerto 465), elija securite=tls."},
    {67836,
     "El servidor no saludó: si espera TLS directo (como el puerto 465), elija «Seguridad: TLS»."},
    {67837, "El servidor habla sin cifrar al empezar: elija securite=starttls."},
    {67838, "El servidor habla sin cifrar al empezar: elija «Seguridad: STARTTLS»."},
    {67831, "El correo salió sin cifrar (Seguridad: ninguna)."},
    {67832, "prueba cancelada"},
    {67833,
     "¡Bienvenido a Tolvane %1!\n"
     "\n"
     "- Si encuentra un fallo, díganoslo.\n"
     "- Puede ayudar traduciendo Tolvane a otro idioma.\n"
     "- Sus sugerencias son bienvenidas.\n"
     "\n"
     "Correo: contact@tolvane.example.org\n"
     "\n"
     "Gracias al equipo Example y a nuestro probador, Sample Tester.\n"
     "\n"
     "Los desarrolladores de Tolvane\n"
     "(%2)"},
    {65630, "Mostrar"},
    {65631, "Enviar informe ahora"},
    {65632, "Salir"},
    {65635,
     "Tolvane sigue enviando informes desde la bandeja del sistema. «Salir», en el menú de su "
     "icono, lo cierra."},
    {65638, "minuto"},
    {65639, "Iniciar con la sesión (en la bandeja del sistema)"},
    {65640, "De 1 a %1 minutos; 0: solo avisos, con los avisos activos"},
    {65636,
     "El envío de informes está en marcha y no hay bandeja del sistema donde dejarlo. ¿Salir "
     "y parar el envío?"},
    {66000, "Ko/s"},
    {66001, "Mo"},
    {66002, "dd/MM/yyyy"},
    {66010, "Idioma:"},
    {66011, "Español"},
    {66012, "English"},
    {66013, "Français"},
    {66014, "El del sistema"},
    {66100, "Uso: %1 [MODO] [OPCIONES]\n"},
    {66101, "Uso: %1 MODO [OPCIONES]\n"},
    {66102,
     "Envía por correo un informe HTML del estado de eMule (o aMule) cada N minutos.\n\n"
     "Modos:\n"},
    {66103,
     "  (ninguno)           muestra la ventana (necesita una pantalla)\n"
     "  (ninguno) con --tray  la ventana empieza oculta en la bandeja del sistema\n"},
    {66104,
     "  --headless          consulta y envía en el periodo configurado, sin ventana;\n"
     "                      registro en stderr; lee config.ini de nuevo en cada ciclo y nunca\n"
     "                      lo escribe; SIGINT/SIGTERM lo paran (el correo no enviado espera en\n"
     "                      la bandeja de salida hasta el inicio)\n"
     "  --once              hace un ciclo ahora y espera el resultado del correo; sale con 0\n"
     "                      si el correo fue aceptado, con 1 si el ciclo o el correo fallaron\n"
     "  --report            escribe el informe HTML en stdout y no guarda nada\n"
     "  --set-password      lee la contraseña del servidor de envío (sin eco en un\n"
     "                      terminal, si no la primera línea de stdin) y la guarda en el\n"
     "                      llavero del escritorio, o en config.ini legible solo por usted\n"
     "                      si no hay llavero accesible; dice cuál de los dos usó\n"
     "  --help, --version\n"
     "\n"
     "Opciones:\n"
     "  --config RUTA       archivo de ajustes (por defecto: config.ini junto al programa si\n"
     "                      existe ahí, si no $XDG_CONFIG_HOME/tolvane/config.ini,\n"
     "                      ~/.config/tolvane/...)\n"
     "  --emule-dir DIR     directorio de eMule (el que contiene onlinesig.dat)\n"
     "  --dns-server DIRECCIÓN[:PUERTO]  pregunta a este servidor DNS en lugar de los de\n"
     "                      /etc/resolv.conf\n"
     "  --smtp-port N       entrega directa: se conecta a este puerto en lugar del 25\n"
     "  --verbose           escribe el intercambio DNS y el diálogo SMTP en stderr\n"
     "                      (el inicio de sesión se muestra como ***)\n"
     "\n"
     "Ajustes (config.ini, sección [config]; también en la hoja de opciones):\n"
     "  expediteur=DIRECCIÓN  el remitente     destinataire=DIRECCIÓN  el destinatario\n"
     "  periode=N           minutos entre dos informes\n"
     "  emule=DIR           directorio de eMule\n"
     "  langue=IDIOMA       es (por defecto), en, fr o auto (el del sistema): el idioma de los\n"
     "                      textos, el informe, los correos y los mensajes (también\n"
     "                      «Idioma» en la hoja de opciones)\n"
     "\n"
     "Envío por un proveedor (config.ini, sección [config]; todo opcional):\n"
     "  serveur=HOST        servidor de envío; vacío: entrega a los servidores del destinatario\n"
     "  securite=MODO       starttls (por defecto), tls (TLS desde el primer byte) o aucune\n"
     "  port=N              por defecto 587 con starttls, 465 con tls, 25 con aucune\n"
     "  utilisateur=NOMBRE  usuario; su contraseña como motdepasse=, en un config.ini que solo\n"
     "                      su dueño puede leer (chmod 600)\n"
     "  ac=ARCHIVO          archivo PEM de certificados de CA aceptados en lugar de los del\n"
     "                      sistema\n"
     "  empreinte=SHA256    la huella del certificado del servidor: aceptado sea cual sea su\n"
     "                      emisor\n"
     "  helo=NOMBRE         el nombre dado en EHLO/HELO cuando el de la máquina es erróneo\n"
     "Un correo que falla por ahora (4xx, DNS o servidor sin respuesta, conexión rechazada)\n"
     "sale de nuevo a 1, 5, 15, 30 y 60 minutos, luego cada hora durante 3 días (no con\n"
     "--once); los informes y avisos esperan en $XDG_STATE_HOME/tolvane/outbox/.\n"
     "\n"
     "Claves de [config] en config.ini para los avisos (también en la hoja «Avisos»), enviados\n"
     "durante el envío de informes:\n"
     "  avis=termine,deconnecte,arrete   una descarga se completó; eMule perdió la conexión\n"
     "                      (y la recuperó); eMule se paró o se bloqueó (y volvió)\n"
     "  avis_delai=N        minutos que debe durar una desconexión o un silencio (5 por\n"
     "                      defecto)\n"
     "  actif=1             puesto mientras corre el envío iniciado con Iniciar: se reanuda al\n"
     "                      arrancar\n"
     "--headless y --once comprueban estos ajustes primero y nombran la clave errónea.\n"
     "\n"
     "Estado de salida: 0 éxito, 1 fallo, 2 línea de órdenes errónea, 3 otro programa ya\n"
     "consulta o envía con el mismo config.ini (--headless al momento, --once tras unos\n"
     "segundos; --report no espera a nadie).\n"},
    {66120, "elija uno de --headless, --once, --report, --set-password"},
    {66121, "opción desconocida «%1» (vea --help)"},
    {66122, "%1 necesita un valor"},
    {66123, "--smtp-port necesita un número de puerto de 1 a 65535"},
    {66124, "esta versión no tiene ventana: elija --headless, --once o --report (vea --help)"},
    {66125, "no hay pantalla; use --headless (vea --help)"},
    {66126, "error: %1"},
    {66127, "advertencia: %1"},
    {66128,
     "error: faltan ajustes: escriba %1 en la sección [config] de %2%3, o escríbalos en la "
     "ventana de tolvane; vea --help"},
    {66129, " (el archivo todavía no existe)"},
    {66130, "no se encuentra el directorio de eMule «%1» (vea --emule-dir)"},
    {66131, "eMule figura como no conectado en el informe: %1"},
    {66132, "el correo falló: %1"},
    {66133, "no se pueden vigilar las señales de parada"},
    {66134, "señal %1: parando"},
    {66135, "el correo anterior todavía se está enviando; este se omite"},
    {66136, "envío cada %1 minuto(s) con %2"},
    {66140, "%1; guardada en %2 (legible solo por usted)"},
    {66141,
     "no hay servidor de envío ni usuario en %1: escriba primero serveur= y utilisateur= en su "
     "sección [config]"},
    {66142,
     "guardada en el llavero como %1, pero la contraseña antigua no se pudo quitar del archivo: "
     "%2"},
    {66143, "guardada en el llavero (servicio tolvane, clave %1)"},
    {66144, "Contraseña para %1: "},
    {66145, "no se escribió ninguna contraseña: no se guardó nada"},
    {66146, "sin contraseña: %1, y ninguna en %2"},
    {66150, "informe compuesto; enviándolo"},
    {66151, "el correo anterior todavía está en curso; este informe no se envió"},
    {66152, "correo de prueba: %1"},
    {66153, "aviso: %1"},
    {66154, "no se encuentra el directorio de eMule «%1»"},
    {66155, "%1 (%2 en %3)"},
    {66156,
     "falló por ahora: el mismo correo sale de nuevo dentro de %1 %2, salvo que antes llegue un "
     "informe nuevo"},
    {66157, "un correo que falló por ahora sale de nuevo (intento %1)"},
    {66158, "no se puede crear la carpeta de los ajustes %1: %2"},
    {66159, "el envío de correo está ocupado"},
    {66160, "no se puede quitar %1: %2"},
    {66161, "no se puede escribir %1: %2"},
    {66162, "falló por ahora: el mismo correo sale de nuevo dentro de %1 %2"},
    {66163, "esperando hasta %1 s a que termine el correo en curso"},
    {66166, "historial de descargas %1 no usado: %2"},
    {66167, "ninguno todavía (primer informe)"},
    {66170, "conexión"},
    {66171, "la dirección del destinatario «%1» no tiene dominio"},
    {66172, "no se conoce ningún servidor DNS (ninguna línea nameserver en /etc/resolv.conf)"},
    {66173, "no hay de dónde sacar la contraseña del usuario %1"},
    {66174, "no hay contraseña guardada para el usuario %1 en %2"},
    {66175, "conexión con %1: %2"},
    {66176, "parado antes de enviar el correo"},
    {66177, "sin respuesta (tiempo agotado)"},
    {66178, "una respuesta malformada"},
    {66179, "consulta DNS de %1 a %2: %3"},
    {66180, "%1 no acepta correo (registro MX nulo)"},
    {66181, "el dominio %1 no existe"},
    {66182, "el servidor DNS respondió el error %1 para %2"},
    {66183, "%1 en %2 falló: %3"},
    {66184, "enviado a %1"},
    {66185,
     "%1 no ofrece STARTTLS: no se envió nada (la seguridad STARTTLS lo exige; ¿es el puerto "
     "correcto?)"},
    {66300, "el llavero no tiene esa entrada"},
    {66301, "no hay ningún llavero accesible (%1)"},
    {66302, "el llavero está bloqueado o negó el acceso (%1)"},
    {66303, "el llavero no respondió en %1 s"},
    {66165, "no se puede crear la bandeja de salida %1: %2"},
    {66164, "correos que esperan en la bandeja de salida hasta el próximo inicio: %1"},
    {66200, "«%1» no es una dirección de correo utilizable: %2"},
    {66201, "La dirección del remitente «%1» no es utilizable: %2"},
    {66202, "La dirección del destinatario «%1» no es utilizable: %2"},
    {66203, "no tiene un nombre de dominio cuyos servidores de correo se puedan buscar"},
    {66204, "contiene un carácter de control"},
    {66205, "«%1» inesperado después de una dirección"},
    {66206, "no contiene ninguna dirección"},
    {66207, "un comentario «(» no está cerrado"},
    {66208, "un nombre o una parte entre comillas («\"») no está cerrado"},
    {66209, "una dirección «<» no está cerrada con «>»"},
    {66210, "falta una dirección"},
    {66211, "«%1» inesperado"},
    {66212, "«%1»: falta la arroba y el dominio"},
    {66213, "la dirección no tiene «@»"},
    {66214,
     "la dirección %1 contiene caracteres que no son ASCII y no se pueden enviar (solo el "
     "nombre puede tenerlos)"},
    {66215, "el dominio %1 no es un nombre de máquina"},
    {66216, "la dirección no tiene dominio después de «@»"},
    {66217, "el dominio tiene una etiqueta vacía"},
    {66218, "un literal de dominio «[» no está cerrado"},
    {66219, "el literal de dominio contiene «[», «\\», un espacio o un carácter de control"},
    {66220, "la parte antes de «@» no es una parte local válida"},
    {66221, "la dirección no tiene nada antes de «@»"},
    {66222, "la parte antes de «@» termina en «.»"},
    {66223, "contiene más de una"},
    {67300,
     "la parte antes de «@» mezcla palabras entre comillas y sin ellas: escríbala toda "
     "entre comillas o toda sin ellas"},
    {66230, "%1: la clave %2 vale «%3»: %4"},
    {66231, "no es un nombre de máquina; ponga el puerto en la clave port"},
    {66232, "no es un nombre de máquina ni una dirección"},
    {66233, "no es un modo de seguridad (starttls, tls o aucune)"},
    {66234, "no es un número de puerto de 1 a 65535"},
    {66235,
     "con securite=aucune un inicio de sesión nunca se envía, porque iría sin cifrar (use "
     "starttls o tls, o deje utilisateur vacío)"},
    {66236, "el archivo no se puede leer: %1"},
    {66237, "el archivo no contiene ningún certificado PEM"},
    {66240, "el archivo no existe"},
    {66238, "no es una huella SHA-256 (64 dígitos hexadecimales; se admiten los dos puntos)"},
    {66239,
     "no es un nombre de dominio ni un literal de dirección ([192.0.2.1], [IPv6:2001:db8::1])"},
    {66250,
     "No se puede abrir la firma en línea %1: eMule no la ha escrito. %2, pero eMule (y aMule) "
     "solo leen sus ajustes al arrancar y los vuelven a escribir todos al cerrarse, así que un "
     "cambio hecho mientras funcionan se pierde. Cierre eMule, deje que pase el próximo ciclo y "
     "vuelva a abrir eMule (o active la firma en línea en las opciones de eMule)."},
    {66251, "La firma en línea se ha activado en %1"},
    {66252, "La firma en línea sigue desactivada en %1 (cada ciclo de envío la activa)"},
    {66253, "No se puede abrir la firma en línea %1"},
    {66254, "No se puede leer la firma en línea %1"},
    {66255, "El directorio temporal %1 %2; sus descargas no figuran en el informe."},
    {66256, "no existe"},
    {66257, "no es accesible (%1)"},
    {66258, "no es un directorio"},
    {66259, "no se puede leer (%1)"},
    {66260, "no se encuentra: %1"},
    {66261, "ningún prefijo de Wine que contenga %1 asigna la unidad %2:"},
    {66262, "%1; el correo se guarda solo en memoria"},
    {66263, "el archivo es de solo lectura"},
    {66264, "el archivo no se puede leer, y reescribirlo perdería lo que contiene"},
    {67306,
     "%1 no contiene ningún archivo de ajustes de eMule ni de aMule (preferences.ini, "
     "config/preferences.ini, amule.conf): no se escribe nada en él y el informe se hace con lo "
     "que se puede leer."},
    {67307,
     "%1 no es un archivo normal (es un directorio, una FIFO, un dispositivo o un socket): no "
     "se lee."},
    {67308,
     "%1 ocupa más de %2 MB, mucho más que unos ajustes de eMule: no se lee ni se escribe, y el "
     "informe se hace sin él."},
    {67309, "No se puede leer %1 (%2): no se escribe nada en él, y el informe se hace sin él."},
    {67310, "No se ha podido activar la firma en línea en %1: %2."},
    {67311, "eMule lo ha vuelto a guardar mientras se escribía; se intentará en el próximo ciclo"},
    {67312,
     "No se puede abrir la firma en línea %1: eMule no la ha escrito, y en %2 no hay ningún "
     "archivo de ajustes de eMule ni de aMule (preferences.ini, config/preferences.ini, "
     "amule.conf) en el que activarla. Compruebe que es el directorio de eMule o el de aMule, o "
     "active la firma en línea en las opciones de eMule."},
    {67313,
     "La firma en línea %1 no es un archivo normal (es un directorio, una FIFO, un dispositivo o "
     "un socket): no se lee."},
    {66265,
     "no se puede iniciar sesión en %1: el servidor no ofrece ni PLAIN ni LOGIN (ofrece: %2)"},
    {66266, "ningún método"},
    {66267, "no se puede iniciar sesión en %1: la conexión no está cifrada"},
    {66268,
     "%1 guarda la contraseña (motdepasse), pero otros usuarios pueden leerlo, así que no se usa; "
     "hágalo privado con: chmod 600 %1"},
    {66269, "la contraseña no se guardó: %1"},
    {67100, "bandeja de salida: se envían ahora %1 correo(s) de antes"},
    {67101, "bandeja de salida: %1 no se puede leer; se guarda como .bad"},
    {67102, "bandeja de salida llena (%1 correos): se descarta el más antiguo, %2"},
    {67103, "bandeja de salida: %1 tiene más de %2 días y ya no se envía"},
    {67104, "bandeja de salida: se borra %1, guardado como .bad hace más de %2 días"},
    {67105, "bandeja de salida: %1"},
    {67106, "El correo se descarta: no se volverá a intentar."},
    {67107, "Informe del %1 a las %2"},
    {67108,
     "%1 acepta correos de hasta %3 bytes y este tiene %2, así que no se envía; un servidor "
     "que acepte correos más grandes sí podrá llevarlo"},
    {67109, "el intento de envío no terminó en %1 %2"},
    {67600, "no es motdepasse ni oauth2"},
    {67601, "no es microsoft, google ni autre"},
    {67602,
     "con auth=oauth2 hace falta el identificador de cliente que usted registró en el proveedor "
     "(el README explica cómo obtenerlo)"},
    {67603, "con auth=oauth2 hace falta la dirección de la cuenta"},
    {67604, "con oauth=autre hace falta el servidor de envío"},
    {67605, "con oauth=autre hacen falta oauth_jeton y oauth_autorisation u oauth_appareil"},
    {67606, "no es una dirección https://"},
    {67610, "la cuenta %1 no puede enviar: %2"},
    {67611, "ninguna cuenta está conectada"},
    {67612, "%1 ya no acepta la conexión guardada (%2)"},
    {67613,
     "Vuelva a conectar la cuenta con tolvane --sign-in; el correo espera en la bandeja de "
     "salida."},
    {67614,
     "Vuelva a conectar la cuenta con «Conectar con la cuenta…» en la hoja Servidor; el correo "
     "espera en la bandeja de salida."},
    {67615, "no se pudo obtener el acceso de %1: %2"},
    {67616, "%1 rechazó la solicitud de acceso (%2)"},
    {67617, "el nuevo token de renovación no se pudo guardar: %1"},
    {67618, "sin respuesta en %1 s"},
    {67619, "la respuesta no se entiende"},
    {67620,
     "El proveedor ya no acepta contraseñas para este uso: ponga auth=oauth2, oauth=microsoft o "
     "google y oauth_client= en config.ini y conecte la cuenta con tolvane --sign-in (el README "
     "explica cómo)."},
    {67621,
     "El proveedor ya no acepta contraseñas para este uso: elija la cuenta en «Autenticación» y "
     "pulse «Conectar con la cuenta…» en la hoja Servidor."},
    {67622,
     "El servidor no aceptó el acceso de la cuenta: compruebe que utilisateur es la dirección de "
     "la cuenta conectada y que el permiso de envío está concedido, o vuelva a conectarla con "
     "tolvane --sign-in."},
    {67623,
     "El servidor no aceptó el acceso de la cuenta: compruebe que «Usuario» es la dirección de la "
     "cuenta conectada, o vuelva a conectarla con «Conectar con la cuenta…»."},
    {67624,
     "no se puede iniciar sesión en %1 con la cuenta: el servidor no ofrece ni XOAUTH2 ni "
     "OAUTHBEARER (ofrece: %2)"},
    {67630,
     "Para conectar %1, abra %2 en cualquier navegador e introduzca el código %3 (vale %4 "
     "minutos)."},
    {67632, "Esperando la autorización…"},
    {67633,
     "Para conectar %1, abra esta dirección en un navegador de esta máquina (desde otra, conéctese "
     "antes con ssh -L %2:127.0.0.1:%2):\n"
     "%3"},
    {67634, "Cuenta %1 conectada; la conexión se guardó en %2."},
    {67635, "la autorización fue denegada"},
    {67636, "el código caducó antes de la autorización; vuelva a empezar"},
    {67637, "la cuenta no se conectó: %1"},
    {67638, "--sign-in necesita auth=oauth2 y oauth= en %1"},
    {67639, "ninguna respuesta llegó del navegador en %1 minutos"},
    {67640, "Tolvane: la cuenta está conectada. Puede cerrar esta página."},
    {67641, "Tolvane: la cuenta no se conectó (%1). Puede cerrar esta página."},
    {67642,
     "el proveedor no dio ningún token de renovación (¿falta offline_access en oauth_portee?)"},
    {67643, "el llavero (%1)"},
    {67644, "%1, legible solo por usted, porque el llavero no sirvió: %2"},
    {67645, "la conexión se canceló"},
    {67646, "no se pudo esperar la respuesta del navegador: %1"},
    {67647, "la respuesta del navegador no es la de esta conexión"},
    {67650, "Autenticación:"},
    {67651, "Contraseña"},
    {67652, "Cuenta Microsoft"},
    {67653, "Cuenta Google"},
    {67654, "OAuth 2"},
    {67655, "Id. de cliente:"},
    {67656, "Conectar con la cuenta…"},
    {67657, "Cancelar"},
    {67658, "Conectado como %1"},
    {67659, "Complete la conexión en el navegador…"},
    {67661, "Secreto de cliente:"},
    {67670,
     "\n"
     "Cuentas sin contraseña (OAuth 2: Outlook.com, Microsoft 365, Gmail; véase el README):\n"
     "  auth=MODO           motdepasse (por defecto) u oauth2\n"
     "  oauth=PROVEEDOR     microsoft, google o autre; da serveur, port, securite y las\n"
     "                      direcciones siguientes (cada clave puesta gana)\n"
     "  oauth_client=ID     el identificador de cliente que usted registró en el proveedor\n"
     "  oauth_secret=TEXTO  el «secreto» de un cliente de escritorio de Google\n"
     "  oauth_autorisation=URL  oauth_jeton=URL  oauth_appareil=URL  oauth_portee=PERMISOS\n"
     "                      para autre: la autorización, los tokens, el código de aparato, los\n"
     "                      permisos pedidos\n"},
    {67671,
     "  --sign-in           conecta la cuenta de utilisateur: con un código que se introduce en\n"
     "                      un navegador (Microsoft, oauth_appareil), o con una dirección que se\n"
     "                      abre en un navegador de esta máquina (Google); guarda la conexión en "
     "el\n"
     "                      llavero, o en config.ini legible solo por usted si no hay llavero\n"},
    {68000,
     "\n"
     "En Windows, en lugar de lo anterior: config.ini junto a tolvane.exe si existe ahí, si\n"
     "no %APPDATA%\\Tolvane\\config.ini; la bandeja de salida y el historial en\n"
     "%LOCALAPPDATA%\\Tolvane\\; la contraseña y la conexión en el Administrador de\n"
     "credenciales de Windows; los servidores DNS, los del sistema. Ctrl+C, Ctrl+Break, cerrar\n"
     "la consola y el fin de la sesión paran como SIGTERM.\n"},
    {67000, "otro programa (proceso %2) ya consulta o envía con %1"},
    {67001, "%1; este termina (estado de salida 3)"},
    {67002, "Tolvane ya está abierto con %1: su ventana pasa al frente"},
    {67003, "%1: esta ventana no se abre mientras ese programa corre"},
    {67004, "la ventana de Tolvane abierta con %1 no respondió"},
    {67005,
     "no se puede crear %1 (%2): no se comprueba si otro programa consulta con estos ajustes"},
    {67010, "%2 cambió: rige desde este ciclo (%1)"},
    {67401, "%1 de %2"},
    {67402, "En espera"},
    {67403, "sin fuentes completas desde hace %1"},
    {67404, "sin fuentes completas"},
    {67406, "%1 mes|%1 meses"},
    {67408, "%1 año|%1 años"},
    {67409, "%1 h"},
    {67410, "eMule no actualiza su estado desde hace %1 (a las %2: %3)"},
    {67411, "conectado a %1"},
    {67413, "y %1 descarga más|y %1 descargas más"},
    {67414, "%1 de %2 descargando"},
    {67416, "%1 completada|%1 completadas"},
    {67417, "sin descargas"},
    {67419, "Su estadística (correo de prueba)"},
    {67420, "Correo de prueba: así llegarán sus informes."},
    {67421, "%1 (%2)"},
    {67423, "%1: %2"},
};

// Evaluated by the static_assert below while compiling, so it costs nothing at run time and a
// repeated id stops the build. SpanishOf returns the first row that matches, which is why a second
// row with the same id could never be reached.
constexpr bool IdsAreUnique() {
    for (std::size_t i = 0; i < std::size(kTexts); ++i) {
        // Starting at i + 1 compares each pair once and never a row with itself. Four rows take 3
        // + 2 + 1 = 6 comparisons, and the work grows with the square of the table.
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

// The language that LoadText, LoadQText, CountedText, MinutesWord and IsSingular all read. After
// its initial value only SetLanguage writes it, and always with a result of ResolveLanguage, so it
// holds one of the codes in Languages(). Code that compares it with "fr" or uses it as a cache key
// relies on that exact lower-case form.
QString CurrentLanguageName = QStringLiteral("es");

// One translator per language, loaded the first time it is needed and kept: switching back and
// forth costs nothing after the first time.
const QTranslator* TranslatorOf(const QString& language) {
    // The map owns the translators and no entry is ever removed, so the raw pointers returned
    // below stay valid while the program runs. A null value is a meaningful entry: it records that
    // loading was tried for this language and failed.
    static std::map<QString, std::unique_ptr<QTranslator>> translators;
    auto found = translators.find(language);
    if (found == translators.end()) {
        // This has to come before load(), which looks for the catalogue among the registered
        // resources.
        RegisterTranslations();
        // The translator is only queried directly by Translation and is not installed in the
        // application here. Qt's own tr() lookups therefore do not go through it, and several
        // languages can stay loaded side by side without one overriding another.
        auto translator = std::make_unique<QTranslator>();
        // The language code becomes part of the resource name: "fr" gives ":/i18n/tolvane_fr.qm".
        // A new language needs a catalogue named after this pattern as well as its code in
        // Languages().
        if (!translator->load(QStringLiteral(":/i18n/tolvane_%1.qm").arg(language))) {
            // Dropping the translator turns the failure into a null entry, which is stored like a
            // success. The next request finds it and returns at once, so a missing catalogue is
            // not looked for again at each text.
            translator.reset();
        }
        // emplace returns the iterator of the new entry together with a flag. Taking the iterator
        // lets the found and the newly loaded case share the return below.
        found = translators.emplace(language, std::move(translator)).first;
    }
    // Null when the catalogue could not be loaded, so the caller must test it before use.
    // Translation does, and answers with an empty string.
    return found->second.get();
}

// Walks the table from the top, since it is not sorted by id. The result is UTF-8 and must be
// decoded with fromUtf8, as both callers do; reading it as Latin-1 would break every accented
// letter.
const char* SpanishOf(int id) {
    for (const Entry& entry : kTexts) {
        if (entry.id == id) {
            return entry.utf8;
        }
    }
    // Null means that no row has this id. The two callers treat it differently: TextIn throws,
    // while Translation returns an empty string.
    return nullptr;
}

// Marked noreturn because it always throws, so TextIn can go on after the call knowing that its
// Spanish pointer is not null. The message carries the number: an unknown id 70000 gives "no
// interface text 70000".
[[noreturn]] void UnknownText(int id) {
    throw std::out_of_range("no interface text " + std::to_string(id));
}

// The common path behind LoadText and LoadQText. The Spanish table decides whether an id exists,
// and it is asked first whatever the language is. An id found only in a catalogue thus throws just
// as an invented one does, and a mistake in an id shows up in every language instead of only in
// Spanish.
QString TextIn(const QString& language, int id) {
    const char* spanish = SpanishOf(id);
    if (spanish == nullptr) {
        UnknownText(id);
    }
    const QString translated = texts::Translation(language, id);
    // An empty answer covers a catalogue that did not load, an id missing from it and a
    // translation left blank. All three give the Spanish wording, so a partly translated language
    // shows a mixture of languages rather than blank labels.
    return translated.isEmpty() ? QString::fromUtf8(spanish) : translated;
}

// The report and the mail need Latin-1, which has no ellipsis and no dash: there they are
// spelt "..." and "-", rather than lost as "?". The translations keep to Latin-1 otherwise (a
// test says so).
std::string Latin1Of(QString text) {
    // The parameter is a copy, so these replacements leave the caller's string alone. They must
    // run before toLatin1, which can no longer tell the characters apart once it has replaced
    // them. "Conectando…" becomes "Conectando...", two characters longer, and the lone dash of
    // text 65816 becomes "-".
    text.replace(QChar(0x2026), QStringLiteral("..."));
    text.replace(QChar(0x2014), QStringLiteral("-"));
    return text.toLatin1().toStdString();
}

}  // namespace

// Returns a reference into a cache that only grows. Map nodes do not move when others are added,
// so the reference stays valid after further calls and after a change of language, though it then
// still names the text in the earlier language. Placeholders such as %1 are left unfilled. An id
// without a Spanish row throws std::out_of_range.
const std::string& LoadText(int id) {
    static std::map<QString, std::map<int, std::string>> byLanguage;
    // One table per language, so SetLanguage has nothing to clear: after going from "es" to "fr"
    // and back, the Spanish texts converted earlier are found again. The square brackets create an
    // empty table the first time a language is used.
    auto& table = byLanguage[CurrentLanguageName];
    auto found = table.find(id);
    if (found == table.end()) {
        // The text is looked up and converted before emplace runs. If TextIn throws for an unknown
        // id, nothing is stored under it and the next call throws again instead of returning an
        // empty string.
        found = table.emplace(id, Latin1Of(TextIn(CurrentLanguageName, id))).first;
    }
    return found->second;
}

// The one place that decides between singular and plural, shared by CountedText and MinutesWord so
// that a number and its word agree. -1 counts as singular too. The answer is only yes or no, so a
// language with more than two forms, or with another rule for zero, would need a change here and
// in the "|" texts.
bool IsSingular(long long count) {
    // French counts zero as one ("0 téléchargement"); Spanish and English say "0 descargas".
    return count == 1 || count == -1 || (count == 0 && CurrentLanguageName == u"fr");
}

// Takes a text that holds both forms, singular first, and puts the count in place of %1. With "%1
// descarga|%1 descargas" the bar is at index 11: a count of 1 takes the 11 characters on its left
// and gives "1 descarga", and a count of 3 takes what follows from index 12 and gives "3
// descargas". Translations must keep the same order around the bar.
QString CountedText(long long count, int id) {
    const QString forms = LoadQText(id);
    const qsizetype bar = forms.indexOf(u'|');
    // A text without a bar has one form for every count, as "%1 min" does. Without this test,
    // indexOf's -1 would reach left(), and for plurals mid(0) would return the whole text only by
    // luck.
    if (bar < 0) {
        return QString(forms).arg(count);
    }
    // Only the first bar splits the text, so a second one would stay visible in the plural. The
    // form is chosen before the number is filled in, which keeps the index of the bar valid for
    // the string it was found in.
    return (IsSingular(count) ? forms.left(bar) : forms.mid(bar + 1)).arg(count);
}

// Gives only the word, without the number, for sentences where the two are filled in separately.
// The forms are two texts with their own ids and not a pair around a bar, so CountedText is of no
// use for them. Zero follows IsSingular: the singular word in French, the plural in Spanish and
// English.
QString MinutesWord(long long count) {
    return LoadQText(IsSingular(count) ? texts::CaptionMinute : texts::CaptionMinutes);
}

// Keeps the full Unicode text, ellipsis and dash included, unlike LoadText. The wording is looked
// up anew at each call and returned by value, so a call made after SetLanguage gives the new
// language at once. Unknown ids throw here as well.
QString LoadQText(int id) {
    return TextIn(CurrentLanguageName, id);
}

namespace texts {

// The order matters, because the first entry has two roles. ResolveLanguage falls back to it, and
// Translation answers for it from the built-in table without any catalogue. It must therefore
// remain "es": with "en" in front, a request for English would return the Spanish rows. Codes are
// written in lower case because ResolveLanguage lowers its input before comparing.
const QStringList& Languages() {
    static const QStringList languages{QStringLiteral("es"), QStringLiteral("en"),
                                       QStringLiteral("fr")};
    return languages;
}

// Always returns a code from Languages(), whatever it is given, and changes no state. A known code
// wins, then "auto" asks the system, and the rest gives Spanish, including an empty choice. Only
// bare codes match: "fr" is accepted, while "fr_FR" given as the choice ends in Spanish.
QString ResolveLanguage(const QString& choice) {
    // Makes hand-typed settings forgiving: " FR " becomes "fr". The same cleaned value is compared
    // with "auto", so "Auto" works too.
    const QString wanted = choice.trimmed().toLower();
    if (Languages().contains(wanted)) {
        return wanted;
    }
    if (wanted == QLatin1String("auto")) {
        // The system locale as the C library sees it (LANG, LC_ALL, LC_MESSAGES).
        const QString system = QLocale::system().name().section(QLatin1Char('_'), 0, 0);
        // The locale name has the form language_COUNTRY and only the part before the underscore is
        // kept, so "fr_CA" gives "fr". A system language outside the list, such as "de" from
        // "de_DE", is not an error and goes on to the default below.
        if (Languages().contains(system)) {
            return system;
        }
    }
    return Languages().front();
}

// Returns the code really put in use, which may differ from the choice: "auto" can give "en", and
// an unknown word gives "es". Nothing is announced to the rest of the program, so widgets and
// strings already filled keep their wording until their owner fetches the texts again.
QString SetLanguage(const QString& choice) {
    CurrentLanguageName = ResolveLanguage(choice);
    return CurrentLanguageName;
}

// Returns a copy, so a caller can keep the code, switch the language for a while and pass the kept
// value back to SetLanguage. It is the resolved code, never "auto".
QString CurrentLanguage() {
    return CurrentLanguageName;
}

// Lists the ids in table order, which is not numeric order; each appears once because the
// static_assert forbids repeats. Together with Translation it lets a caller walk through the texts
// and see which ones a language lacks.
std::vector<int> AllIds() {
    std::vector<int> ids;
    for (const Entry& entry : kTexts) {
        ids.push_back(entry.id);
    }
    return ids;
}

// Unlike TextIn, this neither falls back to Spanish nor throws: an empty result says that the
// language has no text for the id. TextIn builds its fallback on that. The language must be a bare
// code as listed in Languages(), since it is compared and used as it is, without trimming or
// resolving "auto".
QString Translation(const QString& language, int id) {
    // Spanish has no catalogue to load: its wording is the table itself. Returning here also keeps
    // TranslatorOf from searching for a Spanish file and storing a failed load.
    if (language == Languages().front()) {
        const char* spanish = SpanishOf(id);
        return spanish == nullptr ? QString() : QString::fromUtf8(spanish);
    }
    const QTranslator* translator = TranslatorOf(language);
    if (translator == nullptr) {
        return {};
    }
    // The catalogue is searched by the decimal id as source text, with no context, so its entries
    // must be stored the same way. The temporary QByteArray lives until the end of the whole
    // expression, which keeps the pointer valid during the call. An id that is not in the
    // catalogue gives a null string, which isEmpty() in TextIn also catches.
    return translator->translate(nullptr, QByteArray::number(id).constData());
}

}  // namespace texts
