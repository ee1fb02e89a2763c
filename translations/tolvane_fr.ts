<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr" sourcelanguage="es">
<context>
    <name></name>
    <message id="65152">
        <source>E-mail generado por Tolvane </source>
        <translation>E-mail généré par Tolvane </translation>
    </message>
    <message id="65153">
        <source>Parar</source>
        <translation>Arrêter</translation>
    </message>
    <message id="65154">
        <source>Iniciar</source>
        <translation>Démarrer</translation>
    </message>
    <message id="65155">
        <source>Remitente:</source>
        <translation>Expéditeur :</translation>
    </message>
    <message id="65156">
        <source>Destinatario:</source>
        <translation>Destinataire :</translation>
    </message>
    <message id="65157">
        <source>Periodo:</source>
        <translation>Période :</translation>
    </message>
    <message id="65158">
        <source>Directorio de eMule:</source>
        <translation>Répertoire d'eMule :</translation>
    </message>
    <message id="65159">
        <source>minutos</source>
        <translation>minutes</translation>
    </message>
    <message id="65160">
        <source>Acerca</source>
        <translation>À propos</translation>
    </message>
    <message id="65161">
        <source>Opciones</source>
        <translation>Options</translation>
    </message>
    <message id="65162">
        <source>Introducción</source>
        <translation>Introduction</translation>
    </message>
    <message id="65168">
        <source>Ruta de acceso de Emule</source>
        <translation>Chemin d'accès d'eMule</translation>
    </message>
    <message id="65169">
        <source>conectado</source>
        <translation>connecté</translation>
    </message>
    <message id="65170">
        <source>desconectado</source>
        <translation>déconnecté</translation>
    </message>
    <message id="65171">
        <source>Hola </source>
        <translation>Bonjour </translation>
    </message>
    <message id="65172">
        <source>Usted está </source>
        <translation>Vous êtes </translation>
    </message>
    <message id="65173">
        <source>Servidor: </source>
        <translation>Serveur : </translation>
    </message>
    <message id="65174">
        <source>Velocidad de descarga: </source>
        <translation>Vitesse de réception : </translation>
    </message>
    <message id="65175">
        <source>Velocidad de envío: </source>
        <translation>Vitesse d'envoi : </translation>
    </message>
    <message id="65176">
        <source>Tiene </source>
        <translation>Vous avez </translation>
    </message>
    <message id="65177">
        <source> clientes en espera</source>
        <translation> clients en attente</translation>
    </message>
    <message id="65178">
        <source>Su estadística</source>
        <translation>Vos statistiques</translation>
    </message>
    <message id="65179">
        <source>Realizado</source>
        <translation>Effectué</translation>
    </message>
    <message id="65180">
        <source>Está descargando estos archivos: </source>
        <translation>Vous téléchargez ces fichiers : </translation>
    </message>
    <message id="65181">
        <source>Nombre</source>
        <translation>Nom</translation>
    </message>
    <message id="65182">
        <source>Tamaño total</source>
        <translation>Taille totale</translation>
    </message>
    <message id="65183">
        <source>Transferido</source>
        <translation>Transféré</translation>
    </message>
    <message id="65197">
        <source>E-mail del remitente</source>
        <translation>E-mail de l'expéditeur</translation>
    </message>
    <message id="65198">
        <source>E-mail del destinatario</source>
        <translation>E-mail du destinataire</translation>
    </message>
    <message id="65199">
        <source>Periodo</source>
        <translation>Période</translation>
    </message>
    <message id="65300">
        <source>La conexión cifrada falló en cuanto empezó: el puerto %1 probablemente espera el otro modo de seguridad (securite=tls para el 465, securite=starttls para el 587).</source>
        <translation>La connexion chiffrée a échoué dès son début : le port %1 attend probablement l'autre mode de sécurité (securite=tls pour le 465, securite=starttls pour le 587).</translation>
    </message>
    <message id="65301">
        <source>El servidor exige STARTTLS antes de continuar: elija securite=starttls.</source>
        <translation>Le serveur exige STARTTLS avant de continuer : choisissez securite=starttls.</translation>
    </message>
    <message id="65302">
        <source>El servidor rechazó el inicio de sesión: compruebe utilisateur y la contraseña; muchos proveedores exigen una contraseña de aplicación para este uso.</source>
        <translation>Le serveur a refusé la connexion : vérifiez utilisateur et le mot de passe ; beaucoup de fournisseurs exigent un mot de passe d'application pour cet usage.</translation>
    </message>
    <message id="65303">
        <source>El certificado del servidor no es de confianza (sujeto: %1; emisor: %2; huella SHA-256: %3). Si es el de su servidor, empreinte=%3 en config.ini lo acepta.</source>
        <translation>Le certificat du serveur n'est pas de confiance (sujet : %1 ; émetteur : %2 ; empreinte SHA-256 : %3). Si c'est celui de votre serveur, empreinte=%3 dans config.ini l'accepte.</translation>
    </message>
    <message id="65304">
        <source>Nadie respondió en el puerto 25: su proveedor de Internet probablemente bloquea ese puerto; envíe el correo por el servidor de su proveedor (serveur, utilisateur).</source>
        <translation>Personne n'a répondu sur le port 25 : votre fournisseur d'accès bloque probablement ce port ; envoyez le courrier par le serveur de votre fournisseur (serveur, utilisateur).</translation>
    </message>
    <message id="65305">
        <source>El servidor del destinatario rechazó la entrega directa desde esta conexión: envíe el correo por el servidor de su proveedor (serveur, utilisateur).</source>
        <translation>Le serveur du destinataire a refusé la remise directe depuis cette connexion : envoyez le courrier par le serveur de votre fournisseur (serveur, utilisateur).</translation>
    </message>
    <message id="65500">
        <source>Tolvane: descarga completada</source>
        <translation>Tolvane : téléchargement terminé</translation>
    </message>
    <message id="65501">
        <source>Tolvane: eMule desconectado</source>
        <translation>Tolvane : eMule déconnecté</translation>
    </message>
    <message id="65502">
        <source>Tolvane: eMule conectado de nuevo</source>
        <translation>Tolvane : eMule de nouveau connecté</translation>
    </message>
    <message id="65503">
        <source>Tolvane: eMule no responde</source>
        <translation>Tolvane : eMule ne répond pas</translation>
    </message>
    <message id="65504">
        <source>Tolvane: eMule responde de nuevo</source>
        <translation>Tolvane : eMule répond de nouveau</translation>
    </message>
    <message id="65505">
        <source>Descarga completada: </source>
        <translation>Téléchargement terminé : </translation>
    </message>
    <message id="65506">
        <source>eMule desconectado</source>
        <translation>eMule déconnecté</translation>
    </message>
    <message id="65507">
        <source>eMule conectado de nuevo</source>
        <translation>eMule de nouveau connecté</translation>
    </message>
    <message id="65508">
        <source>eMule no responde desde</source>
        <translation>eMule ne répond plus depuis le</translation>
    </message>
    <message id="65509">
        <source>eMule responde de nuevo</source>
        <translation>eMule répond de nouveau</translation>
    </message>
    <message id="65510">
        <source> el </source>
        <translation> le </translation>
    </message>
    <message id="65511">
        <source> a las </source>
        <translation> à </translation>
    </message>
    <message id="65512">
        <source>Avisos</source>
        <translation>Alertes</translation>
    </message>
    <message id="65513">
        <source>Enviar un aviso cuando:</source>
        <translation>Envoyer une alerte quand :</translation>
    </message>
    <message id="65514">
        <source>una descarga se completa</source>
        <translation>un téléchargement se termine</translation>
    </message>
    <message id="65515">
        <source>eMule pierde la conexión (y la recupera)</source>
        <translation>eMule perd la connexion (et la retrouve)</translation>
    </message>
    <message id="65516">
        <source>eMule deja de responder (y vuelve)</source>
        <translation>eMule cesse de répondre (et revient)</translation>
    </message>
    <message id="65517">
        <source>Demora:</source>
        <translation>Délai :</translation>
    </message>
    <message id="65400">
        <source>Servidor</source>
        <translation>Serveur</translation>
    </message>
    <message id="65401">
        <source>Servidor:</source>
        <translation>Serveur :</translation>
    </message>
    <message id="65402">
        <source>Puerto:</source>
        <translation>Port :</translation>
    </message>
    <message id="65403">
        <source>Seguridad:</source>
        <translation>Sécurité :</translation>
    </message>
    <message id="65404">
        <source>Usuario:</source>
        <translation>Utilisateur :</translation>
    </message>
    <message id="65405">
        <source>Contraseña:</source>
        <translation>Mot de passe :</translation>
    </message>
    <message id="65406">
        <source>Archivo CA:</source>
        <translation>Fichier AC :</translation>
    </message>
    <message id="65407">
        <source>Huella SHA-256:</source>
        <translation>Empreinte SHA-256 :</translation>
    </message>
    <message id="65408">
        <source>Enviar prueba</source>
        <translation>Envoyer un test</translation>
    </message>
    <message id="65409">
        <source>entrega directa</source>
        <translation>remise directe</translation>
    </message>
    <message id="65410">
        <source>ninguna</source>
        <translation>aucune</translation>
    </message>
    <message id="65411">
        <source>Conectando…</source>
        <translation>Connexion…</translation>
    </message>
    <message id="65412">
        <source>Cifrando…</source>
        <translation>Chiffrement…</translation>
    </message>
    <message id="65413">
        <source>Autenticando…</source>
        <translation>Authentification…</translation>
    </message>
    <message id="65414">
        <source>Enviando…</source>
        <translation>Envoi…</translation>
    </message>
    <message id="65415">
        <source>Esperando a que termine el correo del ciclo…</source>
        <translation>En attente de la fin du courrier du cycle…</translation>
    </message>
    <message id="65416">
        <source>Correo de prueba: no se pudo leer el estado de eMule.</source>
        <translation>Courrier de test : l'état d'eMule n'a pas pu être lu.</translation>
    </message>
    <message id="65600">
        <source>%1 (en %2)</source>
        <translation>%1 (dans %2)</translation>
    </message>
    <message id="65601">
        <source>Falta «%1»: escriba una dirección de correo, como nombre@example.org.</source>
        <translation>« %1 » manque : écrivez une adresse e-mail, comme nom@example.org.</translation>
    </message>
    <message id="65602">
        <source>«%1» no es una dirección de correo utilizable: escriba una sola dirección, como nombre@example.org, sin acentos.</source>
        <translation>« %1 » n'est pas une adresse e-mail utilisable : écrivez une seule adresse, comme nom@example.org, sans accents.</translation>
    </message>
    <message id="65603">
        <source>«%1» debe ser un número entero de minutos, de 1 a %2.</source>
        <translation>« %1 » doit être un nombre entier de minutes, de 1 à %2.</translation>
    </message>
    <message id="65604">
        <source>Falta «%1»: elija el directorio de eMule (el que contiene onlinesig.dat) o el de aMule (~/.aMule).</source>
        <translation>« %1 » manque : choisissez le répertoire d'eMule (celui qui contient onlinesig.dat) ou celui d'aMule (~/.aMule).</translation>
    </message>
    <message id="65605">
        <source>«%1»: el directorio %2 no existe. Elija el directorio de eMule o el de aMule.</source>
        <translation>« %1 » : le répertoire %2 n'existe pas. Choisissez le répertoire d'eMule ou celui d'aMule.</translation>
    </message>
    <message id="65606">
        <source>«%1»: %2 no parece el directorio de eMule ni el de aMule: no contiene preferences.ini ni config/preferences.ini (eMule) ni amule.conf (aMule). Elija el directorio correcto.</source>
        <translation>« %1 » : %2 ne semble être ni le répertoire d'eMule ni celui d'aMule : il ne contient ni preferences.ini ni config/preferences.ini (eMule) ni amule.conf (aMule). Choisissez le bon répertoire.</translation>
    </message>
    <message id="65607">
        <source>Todavía no existe %1: eMule solo lo escribe con la firma en línea activada. El primer envío la activa; cierre eMule antes de ese envío y vuelva a abrirlo después, o active la firma en línea en las opciones de eMule.</source>
        <translation>%1 n'existe pas encore : eMule ne l'écrit qu'avec la signature en ligne activée. Le premier envoi l'active ; fermez eMule avant cet envoi et rouvrez-le ensuite, ou activez la signature en ligne dans les options d'eMule.</translation>
    </message>
    <message id="65608">
        <source>«%1» debe ser un número de puerto de 1 a 65535 (vacío: el puerto habitual del modo de seguridad).</source>
        <translation>« %1 » doit être un numéro de port de 1 à 65535 (vide : le port habituel du mode de sécurité).</translation>
    </message>
    <message id="65609">
        <source>«%1» debe ser %2.</source>
        <translation>« %1 » doit être %2.</translation>
    </message>
    <message id="65610">
        <source>No hay ninguna contraseña guardada para %2 en %3: escríbala en «%1» y pulse Guardar.</source>
        <translation>Aucun mot de passe n'est enregistré pour %2 sur %3 : écrivez-le dans « %1 » et cliquez sur Enregistrer.</translation>
    </message>
    <message id="65611">
        <source>No hay ninguna contraseña guardada para %1 en %2: guárdela con tolvane --set-password.</source>
        <translation>Aucun mot de passe n'est enregistré pour %1 sur %2 : enregistrez-le avec tolvane --set-password.</translation>
    </message>
    <message id="65612">
        <source>«%1» no se puede usar: %2</source>
        <translation>« %1 » ne peut pas être utilisé : %2</translation>
    </message>
    <message id="65614">
        <source>starttls, tls o aucune</source>
        <translation>starttls, tls ou aucune</translation>
    </message>
    <message id="65615">
        <source>STARTTLS, TLS o ninguna</source>
        <translation>STARTTLS, TLS ou aucune</translation>
    </message>
    <message id="65616">
        <source>Tolvane: revise los ajustes</source>
        <translation>Tolvane : vérifiez les réglages</translation>
    </message>
    <message id="65620">
        <source>Pare el envío para cambiar los ajustes.</source>
        <translation>Arrêtez l'envoi pour changer les réglages.</translation>
    </message>
    <message id="65621">
        <source>Guardar</source>
        <translation>Enregistrer</translation>
    </message>
    <message id="65622">
        <source>Descartar</source>
        <translation>Annuler les changements</translation>
    </message>
    <message id="65623">
        <source>Tolvane: cambios sin guardar</source>
        <translation>Tolvane : changements non enregistrés</translation>
    </message>
    <message id="65624">
        <source>Hay cambios en los ajustes que no se han guardado. ¿Guardarlos?</source>
        <translation>Des changements des réglages n'ont pas été enregistrés. Les enregistrer ?</translation>
    </message>
    <message id="65625">
        <source>Ajustes guardados.</source>
        <translation>Réglages enregistrés.</translation>
    </message>
    <message id="65630">
        <source>Mostrar</source>
        <translation>Afficher</translation>
    </message>
    <message id="65631">
        <source>Enviar informe ahora</source>
        <translation>Envoyer le rapport maintenant</translation>
    </message>
    <message id="65632">
        <source>Salir</source>
        <translation>Quitter</translation>
    </message>
    <message id="65633">
        <source>Tolvane: envío parado</source>
        <translation>Tolvane : envoi arrêté</translation>
    </message>
    <message id="65634">
        <source>Tolvane: próximo informe a las %1</source>
        <translation>Tolvane : prochain rapport à %1</translation>
    </message>
    <message id="65635">
        <source>Tolvane sigue enviando informes desde la bandeja del sistema. «Salir», en el menú de su icono, lo cierra.</source>
        <translation>Tolvane continue d'envoyer des rapports depuis la zone de notification. « Quitter », dans le menu de son icône, le ferme.</translation>
    </message>
    <message id="65636">
        <source>El envío de informes está en marcha y no hay bandeja del sistema donde dejarlo. ¿Salir y parar el envío?</source>
        <translation>L'envoi des rapports est en cours et il n'y a pas de zone de notification où le laisser. Quitter et arrêter l'envoi ?</translation>
    </message>
    <message id="66000">
        <source>Ko/s</source>
        <translation>E-mail généré par Tolvane </translation>
    </message>
    <message id="66001">
        <source>Mo</source>
        <translation>Mo</translation>
    </message>
    <message id="66002">
        <source>dd/MM/yyyy</source>
        <translation>dd/MM/yyyy</translation>
    </message>
    <message id="66010">
        <source>Idioma:</source>
        <translation>Langue :</translation>
    </message>
    <message id="66011">
        <source>Español</source>
        <translation>Español</translation>
    </message>
    <message id="66012">
        <source>English</source>
        <translation>English</translation>
    </message>
    <message id="66013">
        <source>Français</source>
        <translation>Français</translation>
    </message>
    <message id="66014">
        <source>El del sistema</source>
        <translation>Celle du système</translation>
    </message>
</context>
</TS>
