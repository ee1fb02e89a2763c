<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr" sourcelanguage="es">
<context>
    <name></name>
    <message id="65152">
        <source>E-mail generado por Tolvane </source>
        <translation>Message envoyé par Tolvane </translation>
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
        <translation>Tolvane : fichier complet</translation>
    </message>
    <message id="65501">
        <source>Tolvane: eMule desconectado</source>
        <translation>Tolvane : eMule hors ligne</translation>
    </message>
    <message id="65502">
        <source>Tolvane: eMule conectado de nuevo</source>
        <translation>Tolvane : eMule de nouveau en ligne</translation>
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
        <translation>Fichier complet : </translation>
    </message>
    <message id="65506">
        <source>eMule desconectado</source>
        <translation>eMule hors ligne</translation>
    </message>
    <message id="65507">
        <source>eMule conectado de nuevo</source>
        <translation>eMule de nouveau en ligne</translation>
    </message>
    <message id="65508">
        <source>eMule no responde desde</source>
        <translation>eMule ne répond plus depuis</translation>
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
    <message id="67301">
        <source>aviso: descarga completada: %1 (%2 bytes)</source>
        <translation>avis : téléchargement terminé : %1 (%2 octets)</translation>
    </message>
    <message id="67302">
        <source>aviso: eMule desconectado desde las %1 de %2</source>
        <translation>avis : eMule déconnecté depuis %1 de %2</translation>
    </message>
    <message id="67303">
        <source>aviso: eMule conectado de nuevo a %1</source>
        <translation>avis : eMule reconnecté à %1</translation>
    </message>
    <message id="67304">
        <source>aviso: eMule no responde desde las %1</source>
        <translation>avis : eMule ne répond plus depuis %1</translation>
    </message>
    <message id="67305">
        <source>aviso: eMule responde de nuevo</source>
        <translation>avis : eMule répond de nouveau</translation>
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
    <message id="65802">
        <source>Velocidad</source>
        <translation>Vitesse</translation>
    </message>
    <message id="65804">
        <source>Descargando</source>
        <translation>En téléchargement</translation>
    </message>
    <message id="65805">
        <source>En pausa</source>
        <translation>En pause</translation>
    </message>
    <message id="65806">
        <source>Parada</source>
        <translation>Arrêté</translation>
    </message>
    <message id="65809">
        <source>Completadas desde el último informe</source>
        <translation>Terminés depuis le dernier rapport</translation>
    </message>
    <message id="65810">
        <source>Total</source>
        <translation>Total</translation>
    </message>
    <message id="65811">
        <source>%1 descarga|%1 descargas</source>
        <translation>%1 téléchargement|%1 téléchargements</translation>
    </message>
    <message id="65812">
        <source>%1 h %2 min</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message id="65813">
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message id="65815">
        <source>%1 día|%1 días</source>
        <translation>%1 jour|%1 jours</translation>
    </message>
    <message id="65816">
        <source>—</source>
        <translation>-</translation>
    </message>
    <message id="65817">
        <source>&lt; 1 min</source>
        <translation>&lt; 1 min</translation>
    </message>
    <message id="65818">
        <source>Tolvane</source>
        <translation>Tolvane</translation>
    </message>
    <message id="65900">
        <source>La contraseña del llavero guardada como %1 pasa a la clave %2.</source>
        <translation>Le mot de passe du trousseau enregistré sous %1 passe à la clé %2.</translation>
    </message>
    <message id="65901">
        <source>La conexión cifrada falló en cuanto empezó: el puerto %1 probablemente espera el otro modo de «Seguridad» (TLS para el 465, STARTTLS para el 587).</source>
        <translation>La connexion chiffrée a échoué dès son début : le port %1 attend probablement l'autre mode de « Sécurité » (TLS pour le 465, STARTTLS pour le 587).</translation>
    </message>
    <message id="65902">
        <source>El servidor exige STARTTLS antes de continuar: elija STARTTLS en «Seguridad».</source>
        <translation>Le serveur exige STARTTLS avant de continuer : choisissez STARTTLS dans « Sécurité ».</translation>
    </message>
    <message id="65903">
        <source>El servidor rechazó el inicio de sesión: compruebe «Usuario» y «Contraseña»; muchos proveedores exigen una contraseña de aplicación para este uso.</source>
        <translation>Le serveur a refusé la connexion du compte : vérifiez « Utilisateur » et « Mot de passe » ; beaucoup de fournisseurs exigent un mot de passe d'application pour cet usage.</translation>
    </message>
    <message id="65904">
        <source>El certificado del servidor no es de confianza (sujeto: %1; emisor: %2; huella SHA-256: %3). Si es el de su servidor, copie %3 en «Huella SHA-256» para aceptarlo.</source>
        <translation>Le certificat du serveur n'est pas de confiance (sujet : %1 ; émetteur : %2 ; empreinte SHA-256 : %3). Si c'est celui de votre serveur, copiez %3 dans « Empreinte SHA-256 » pour l'accepter.</translation>
    </message>
    <message id="65905">
        <source>Nadie respondió en el puerto 25: su proveedor de Internet probablemente bloquea ese puerto; envíe el correo por el servidor de su proveedor («Servidor», «Usuario»).</source>
        <translation>Personne n'a répondu sur le port 25 : votre fournisseur d'accès bloque probablement ce port ; envoyez le courrier par le serveur de votre fournisseur (« Serveur », « Utilisateur »).</translation>
    </message>
    <message id="65906">
        <source>El servidor del destinatario rechazó la entrega directa desde esta conexión: envíe el correo por el servidor de su proveedor («Servidor», «Usuario»).</source>
        <translation>Le serveur du destinataire a refusé la remise directe depuis cette connexion : envoyez le courrier par le serveur de votre fournisseur (« Serveur », « Utilisateur »).</translation>
    </message>
    <message id="65907">
        <source>Compruebe serveur y port en config.ini: ahí nadie acepta conexiones.</source>
        <translation>Vérifiez serveur et port dans config.ini : personne n'y accepte de connexion.</translation>
    </message>
    <message id="65908">
        <source>Compruebe «Servidor» y «Puerto»: ahí nadie acepta conexiones.</source>
        <translation>Vérifiez « Serveur » et « Port » : personne n'y accepte de connexion.</translation>
    </message>
    <message id="65910">
        <source>nadie escucha en %1:%2</source>
        <translation>personne n'écoute sur %1:%2</translation>
    </message>
    <message id="65911">
        <source>%1:%2 no respondió a tiempo</source>
        <translation>%1:%2 n'a pas répondu à temps</translation>
    </message>
    <message id="65912">
        <source>%1:%2 cerró la conexión</source>
        <translation>%1:%2 a fermé la connexion</translation>
    </message>
    <message id="65913">
        <source>no se encuentra la dirección de %1</source>
        <translation>l'adresse de %1 est introuvable</translation>
    </message>
    <message id="65914">
        <source>la red no llega a %1:%2</source>
        <translation>le réseau n'atteint pas %1:%2</translation>
    </message>
    <message id="65915">
        <source>la conexión con %1:%2 falló</source>
        <translation>la connexion à %1:%2 a échoué</translation>
    </message>
    <message id="65916">
        <source>la negociación cifrada (TLS) con %1:%2 no terminó a tiempo</source>
        <translation>la négociation chiffrée (TLS) avec %1:%2 n'a pas abouti à temps</translation>
    </message>
    <message id="65917">
        <source>la negociación cifrada (TLS) con %1:%2 falló</source>
        <translation>la négociation chiffrée (TLS) avec %1:%2 a échoué</translation>
    </message>
    <message id="65918">
        <source>el certificado de %1:%2 fue rechazado</source>
        <translation>le certificat de %1:%2 a été refusé</translation>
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
        <source>«%1»: %2. Por ejemplo: José Pérez &lt;jose@example.org&gt;.</source>
        <translation>« %1 » : %2. Par exemple : José Pérez &lt;jose@example.org&gt;.</translation>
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
        <source>«%1»: no hay contraseña guardada para %2 en %3; escríbala y pulse Guardar.</source>
        <translation>« %1 » : aucun mot de passe n'est enregistré pour %2 sur %3 ; écrivez-le et cliquez sur Enregistrer.</translation>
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
    <message id="67800">
        <source>Versión %1</source>
        <translation>Version %1</translation>
    </message>
    <message id="67801">
        <source>Elegir el directorio de eMule</source>
        <translation>Choisir le répertoire d'eMule</translation>
    </message>
    <message id="67802">
        <source>Elegir el archivo CA</source>
        <translation>Choisir le fichier d'AC</translation>
    </message>
    <message id="67803">
        <source>Certificados (*.pem *.crt *.cer);;Todos los archivos (*)</source>
        <translation>Certificats (*.pem *.crt *.cer);;Tous les fichiers (*)</translation>
    </message>
    <message id="67804">
        <source>Cancelar</source>
        <translation>Annuler</translation>
    </message>
    <message id="67805">
        <source>Pasos de la prueba</source>
        <translation>Étapes de l'essai</translation>
    </message>
    <message id="67806">
        <source>Estado</source>
        <translation>État</translation>
    </message>
    <message id="67807">
        <source>Envío parado.</source>
        <translation>Envoi arrêté.</translation>
    </message>
    <message id="67808">
        <source>Enviando un informe cada %1 a %2.</source>
        <translation>Envoi d'un rapport toutes les %1 à %2.</translation>
    </message>
    <message id="67809">
        <source>Solo avisos, enviados a %1.</source>
        <translation>Avis seulement, envoyés à %1.</translation>
    </message>
    <message id="67810">
        <source>Próximo informe a las %1.</source>
        <translation>Prochain rapport à %1.</translation>
    </message>
    <message id="67811">
        <source>Último informe %1: %2</source>
        <translation>Dernier rapport %1 : %2</translation>
    </message>
    <message id="67812">
        <source>Último informe %1: falló: %2</source>
        <translation>Dernier rapport %1 : échec : %2</translation>
    </message>
    <message id="67813">
        <source>Aviso: %1</source>
        <translation>Avertissement : %1</translation>
    </message>
    <message id="67814">
        <source>Hay cambios sin guardar.</source>
        <translation>Des modifications ne sont pas enregistrées.</translation>
    </message>
    <message id="67815">
        <source>Hay cambios sin guardar: «Guardar» los aplica desde el próximo informe.</source>
        <translation>Des modifications ne sont pas enregistrées : « Enregistrer » les applique dès le prochain rapport.</translation>
    </message>
    <message id="67816">
        <source>Ajustes guardados: se aplican desde el próximo informe.</source>
        <translation>Réglages enregistrés : ils s'appliquent dès le prochain rapport.</translation>
    </message>
    <message id="67817">
        <source>Ocultar</source>
        <translation>Masquer</translation>
    </message>
    <message id="67818">
        <source>El informe no se pudo enviar: %1</source>
        <translation>Le rapport n'a pas pu être envoyé : %1</translation>
    </message>
    <message id="67819">
        <source>El informe se envía de nuevo: %1</source>
        <translation>Le rapport part de nouveau : %1</translation>
    </message>
    <message id="67820">
        <source>Para recibir el primer informe:</source>
        <translation>Pour recevoir le premier rapport :</translation>
    </message>
    <message id="67823">
        <source>%1: %2</source>
        <translation>%1 : %2</translation>
    </message>
    <message id="67824">
        <source>«Opciones»: remitente, destinatario, periodo y directorio de eMule.</source>
        <translation>« Options » : expéditeur, destinataire, période et répertoire d'eMule.</translation>
    </message>
    <message id="67825">
        <source>«Servidor»: el correo sale por el servidor de su proveedor.</source>
        <translation>« Serveur » : le courrier part par le serveur de votre fournisseur.</translation>
    </message>
    <message id="67826">
        <source>«Servidor»: escriba el servidor de su proveedor (recomendado). Sin él, el correo se entrega directamente, y desde una conexión de casa rara vez llega.</source>
        <translation>« Serveur » : indiquez le serveur de votre fournisseur (recommandé). Sans lui, le courrier est remis directement, et depuis une connexion domestique il arrive rarement.</translation>
    </message>
    <message id="67827">
        <source>«Enviar prueba» en «Servidor»: el correo debe llegar.</source>
        <translation>« Envoyer un test » dans « Serveur » : le courrier doit arriver.</translation>
    </message>
    <message id="67828">
        <source>«Iniciar»: un informe cada periodo.</source>
        <translation>« Démarrer » : un rapport à chaque période.</translation>
    </message>
    <message id="67829">
        <source>(guardada en el llavero)</source>
        <translation>(enregistré dans le trousseau)</translation>
    </message>
    <message id="67830">
        <source>(guardada en config.ini)</source>
        <translation>(enregistré dans config.ini)</translation>
    </message>
    <message id="67835">
        <source>El servidor no saludó: si espera TLS directo (como el puerto 465), elija securite=tls.</source>
        <translation>Le serveur n'a pas salué : s'il attend TLS d'emblée (comme le port 465), choisissez securite=tls.</translation>
    </message>
    <message id="67836">
        <source>El servidor no saludó: si espera TLS directo (como el puerto 465), elija «Seguridad: TLS».</source>
        <translation>Le serveur n'a pas salué : s'il attend TLS d'emblée (comme le port 465), choisissez « Sécurité : TLS ».</translation>
    </message>
    <message id="67837">
        <source>El servidor habla sin cifrar al empezar: elija securite=starttls.</source>
        <translation>Le serveur parle en clair au début : choisissez securite=starttls.</translation>
    </message>
    <message id="67838">
        <source>El servidor habla sin cifrar al empezar: elija «Seguridad: STARTTLS».</source>
        <translation>Le serveur parle en clair au début : choisissez « Sécurité : STARTTLS ».</translation>
    </message>
    <message id="67831">
        <source>El correo salió sin cifrar (Seguridad: ninguna).</source>
        <translation>Le courrier est parti sans chiffrement (Sécurité : aucune).</translation>
    </message>
    <message id="67832">
        <source>prueba cancelada</source>
        <translation>essai annulé</translation>
    </message>
    <message id="67833">
        <source>¡Bienvenido a Tolvane %1!

- Si encuentra un fallo, díganoslo.
- Puede ayudar traduciendo Tolvane a otro idioma.
- Sus sugerencias son bienvenidas.

Correo: contact@tolvane.example.org

Gracias al equipo Example y a nuestro probador, Sample Tester.

Los desarrolladores de Tolvane
(%2)</source>
        <translation>Bienvenue dans Tolvane %1 !

- Si vous trouvez un défaut, merci de nous le signaler.
- Vous pouvez aider en traduisant Tolvane dans une autre langue.
- Vos suggestions sont les bienvenues.

E-mail : contact@tolvane.example.org

Merci à l'équipe Example et à notre testeur, Sample Tester.

Les développeurs de Tolvane
(%2)</translation>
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
    <message id="65635">
        <source>Tolvane sigue enviando informes desde la bandeja del sistema. «Salir», en el menú de su icono, lo cierra.</source>
        <translation>Tolvane continue d'envoyer des rapports depuis la zone de notification. « Quitter », dans le menu de son icône, le ferme.</translation>
    </message>
    <message id="65638">
        <source>minuto</source>
        <translation>minute</translation>
    </message>
    <message id="65639">
        <source>Iniciar con la sesión (en la bandeja del sistema)</source>
        <translation>Démarrer avec la session (en icône)</translation>
    </message>
    <message id="65640">
        <source>De 1 a %1 minutos; 0: solo avisos, con los avisos activos</source>
        <translation>De 1 à %1 minutes ; 0 : alertes seulement, avec les alertes activées</translation>
    </message>
    <message id="65636">
        <source>El envío de informes está en marcha y no hay bandeja del sistema donde dejarlo. ¿Salir y parar el envío?</source>
        <translation>L'envoi des rapports est en cours et il n'y a pas de zone de notification où le laisser. Quitter et arrêter l'envoi ?</translation>
    </message>
    <message id="66000">
        <source>Ko/s</source>
        <translation>Ko/s</translation>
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
    <message id="66100">
        <source>Uso: %1 [MODO] [OPCIONES]
</source>
        <translation>Usage : %1 [MODE] [OPTIONS]
</translation>
    </message>
    <message id="66101">
        <source>Uso: %1 MODO [OPCIONES]
</source>
        <translation>Usage : %1 MODE [OPTIONS]
</translation>
    </message>
    <message id="66102">
        <source>Envía por correo un informe HTML del estado de eMule (o aMule) cada N minutos.

Modos:
</source>
        <translation>Envoie par courrier un rapport HTML de l'état d'eMule (ou d'aMule) toutes les N minutes.

Modes :
</translation>
    </message>
    <message id="66103">
        <source>  (ninguno)           muestra la ventana (necesita una pantalla)
  (ninguno) con --tray  la ventana empieza oculta en la bandeja del sistema
</source>
        <translation>  (aucun)             affiche la fenêtre (il faut un écran)
  (aucun) avec --tray  la fenêtre démarre cachée dans la zone de notification
</translation>
    </message>
    <message id="66104">
        <source>  --headless          consulta y envía en el periodo configurado, sin ventana;
                      registro en stderr; lee config.ini de nuevo en cada ciclo y nunca
                      lo escribe; SIGINT/SIGTERM lo paran (el correo no enviado espera en
                      la bandeja de salida hasta el inicio)
  --once              hace un ciclo ahora y espera el resultado del correo; sale con 0
                      si el correo fue aceptado, con 1 si el ciclo o el correo fallaron
  --report            escribe el informe HTML en stdout y no guarda nada
  --set-password      lee la contraseña del servidor de envío (sin eco en un
                      terminal, si no la primera línea de stdin) y la guarda en el
                      llavero del escritorio, o en config.ini legible solo por usted
                      si no hay llavero accesible; dice cuál de los dos usó
  --help, --version

Opciones:
  --config RUTA       archivo de ajustes (por defecto: config.ini junto al programa si
                      existe ahí, si no $XDG_CONFIG_HOME/tolvane/config.ini,
                      ~/.config/tolvane/...)
  --emule-dir DIR     directorio de eMule (el que contiene onlinesig.dat)
  --dns-server DIRECCIÓN[:PUERTO]  pregunta a este servidor DNS en lugar de los de
                      /etc/resolv.conf
  --smtp-port N       entrega directa: se conecta a este puerto en lugar del 25
  --verbose           escribe el intercambio DNS y el diálogo SMTP en stderr
                      (el inicio de sesión se muestra como ***)

Ajustes (config.ini, sección [config]; también en la hoja de opciones):
  expediteur=DIRECCIÓN  el remitente     destinataire=DIRECCIÓN  el destinatario
  periode=N           minutos entre dos informes
  emule=DIR           directorio de eMule
  langue=IDIOMA       es (por defecto), en, fr o auto (el del sistema): el idioma de los
                      textos, el informe, los correos y los mensajes (también
                      «Idioma» en la hoja de opciones)

Envío por un proveedor (config.ini, sección [config]; todo opcional):
  serveur=HOST        servidor de envío; vacío: entrega a los servidores del destinatario
  securite=MODO       starttls (por defecto), tls (TLS desde el primer byte) o aucune
  port=N              por defecto 587 con starttls, 465 con tls, 25 con aucune
  utilisateur=NOMBRE  usuario; su contraseña como motdepasse=, en un config.ini que solo
                      su dueño puede leer (chmod 600)
  ac=ARCHIVO          archivo PEM de certificados de CA aceptados en lugar de los del
                      sistema
  empreinte=SHA256    la huella del certificado del servidor: aceptado sea cual sea su
                      emisor
  helo=NOMBRE         el nombre dado en EHLO/HELO cuando el de la máquina es erróneo
Un correo que falla por ahora (4xx, DNS o servidor sin respuesta, conexión rechazada)
sale de nuevo a 1, 5, 15, 30 y 60 minutos, luego cada hora durante 3 días (no con
--once); los informes y avisos esperan en $XDG_STATE_HOME/tolvane/outbox/.

Claves de [config] en config.ini para los avisos (también en la hoja «Avisos»), enviados
durante el envío de informes:
  avis=termine,deconnecte,arrete   una descarga se completó; eMule perdió la conexión
                      (y la recuperó); eMule se paró o se bloqueó (y volvió)
  avis_delai=N        minutos que debe durar una desconexión o un silencio (5 por
                      defecto)
  actif=1             puesto mientras corre el envío iniciado con Iniciar: se reanuda al
                      arrancar
--headless y --once comprueban estos ajustes primero y nombran la clave errónea.

Estado de salida: 0 éxito, 1 fallo, 2 línea de órdenes errónea, 3 otro programa ya
consulta o envía con el mismo config.ini (--headless al momento, --once tras unos
segundos; --report no espera a nadie).
</source>
        <translation>  --headless          interroge et envoie à la période réglée, sans fenêtre ;
                      journal sur stderr ; relit config.ini à chaque cycle et ne l'écrit
                      jamais ; SIGINT/SIGTERM l'arrêtent (le courrier non envoyé attend
                      dans la boîte d'envoi jusqu'au démarrage)
  --once              fait un cycle maintenant et attend l'issue du courrier ; sort avec 0
                      si le courrier a été accepté, 1 si le cycle ou le courrier a échoué
  --report            écrit le rapport HTML sur stdout et n'enregistre rien
  --set-password      lit le mot de passe du serveur d'envoi (sans écho dans un
                      terminal, sinon la première ligne de stdin) et l'enregistre dans le
                      trousseau du bureau, ou dans config.ini lisible par vous seul
                      quand aucun trousseau n'est joignable ; dit lequel il a utilisé
  --help, --version

Options :
  --config CHEMIN     fichier de réglages (par défaut : config.ini à côté du programme s'il
                      y existe, sinon $XDG_CONFIG_HOME/tolvane/config.ini,
                      ~/.config/tolvane/...)
  --emule-dir RÉP     répertoire d'eMule (celui qui contient onlinesig.dat)
  --dns-server ADRESSE[:PORT]  interroge ce serveur DNS au lieu de ceux de
                      /etc/resolv.conf
  --smtp-port N       remise directe : se connecte à ce port au lieu du 25
  --verbose           écrit l'échange DNS et le dialogue SMTP sur stderr
                      (l'identifiant affiché comme ***)

Réglages (config.ini, section [config] ; aussi dans la feuille des options) :
  expediteur=ADRESSE  l'expéditeur     destinataire=ADRESSE  le destinataire
  periode=N           minutes entre deux rapports
  emule=RÉP           répertoire d'eMule
  langue=LANGUE       es (par défaut), en, fr ou auto (celle du système) : la langue des
                      textes, du rapport, des courriers et des messages (aussi
                      « Langue » dans la feuille des options)

Envoi par un fournisseur (config.ini, section [config] ; tout est facultatif) :
  serveur=HÔTE        serveur d'envoi ; vide : remise aux serveurs du destinataire
  securite=MODE       starttls (par défaut), tls (TLS dès le premier octet) ou aucune
  port=N              par défaut 587 pour starttls, 465 pour tls, 25 pour aucune
  utilisateur=NOM     identifiant ; son mot de passe en motdepasse=, dans un config.ini
                      que seul son propriétaire peut lire (chmod 600)
  ac=FICHIER          fichier PEM de certificats d'AC acceptés au lieu de ceux du système
  empreinte=SHA256    l'empreinte du certificat du serveur : accepté quel que soit son
                      émetteur
  helo=NOM            le nom donné dans EHLO/HELO quand celui de la machine est faux
Un courrier qui échoue pour l'instant (4xx, DNS ou serveur muet, connexion refusée)
repart après 1, 5, 15, 30 et 60 minutes, puis toutes les heures pendant 3 jours (pas
avec --once) ; rapports et alertes attendent dans $XDG_STATE_HOME/tolvane/outbox/.

Clés [config] de config.ini pour les alertes (aussi dans la feuille « Alertes »), envoyées
pendant l'envoi des rapports :
  avis=termine,deconnecte,arrete   un téléchargement s'est terminé ; eMule a perdu la
                      connexion (et l'a retrouvée) ; eMule s'est arrêté ou bloqué (et est
                      revenu)
  avis_delai=N        minutes que doit durer une déconnexion ou un silence (5 par défaut)
  actif=1             mis pendant l'envoi lancé par Démarrer : repris au démarrage
--headless et --once vérifient d'abord ces réglages et nomment une clé fausse.

État de sortie : 0 succès, 1 échec, 2 ligne de commande erronée, 3 un autre programme
interroge ou envoie déjà avec le même config.ini (--headless aussitôt, --once après
quelques secondes ; --report n'attend personne).
</translation>
    </message>
    <message id="66120">
        <source>elija uno de --headless, --once, --report, --set-password</source>
        <translation>choisissez un seul de --headless, --once, --report, --set-password</translation>
    </message>
    <message id="66121">
        <source>opción desconocida «%1» (vea --help)</source>
        <translation>option inconnue « %1 » (voir --help)</translation>
    </message>
    <message id="66122">
        <source>%1 necesita un valor</source>
        <translation>%1 demande une valeur</translation>
    </message>
    <message id="66123">
        <source>--smtp-port necesita un número de puerto de 1 a 65535</source>
        <translation>--smtp-port demande un numéro de port de 1 à 65535</translation>
    </message>
    <message id="66124">
        <source>esta versión no tiene ventana: elija --headless, --once o --report (vea --help)</source>
        <translation>cette version n'a pas de fenêtre : choisissez --headless, --once ou --report (voir --help)</translation>
    </message>
    <message id="66125">
        <source>no hay pantalla; use --headless (vea --help)</source>
        <translation>pas d'écran ; lancez avec --headless (voir --help)</translation>
    </message>
    <message id="66126">
        <source>error: %1</source>
        <translation>erreur : %1</translation>
    </message>
    <message id="66127">
        <source>advertencia: %1</source>
        <translation>attention : %1</translation>
    </message>
    <message id="66128">
        <source>error: faltan ajustes: escriba %1 en la sección [config] de %2%3, o escríbalos en la ventana de tolvane; vea --help</source>
        <translation>erreur : des réglages manquent : écrivez %1 dans la section [config] de %2%3, ou réglez-les dans la fenêtre de tolvane ; voir --help</translation>
    </message>
    <message id="66129">
        <source> (el archivo todavía no existe)</source>
        <translation> (le fichier n'existe pas encore)</translation>
    </message>
    <message id="66130">
        <source>no se encuentra el directorio de eMule «%1» (vea --emule-dir)</source>
        <translation>répertoire d'eMule « %1 » introuvable (voir --emule-dir)</translation>
    </message>
    <message id="66131">
        <source>eMule figura como no conectado en el informe: %1</source>
        <translation>le rapport montre eMule comme non connecté : %1</translation>
    </message>
    <message id="66132">
        <source>el correo falló: %1</source>
        <translation>échec du courrier : %1</translation>
    </message>
    <message id="66133">
        <source>no se pueden vigilar las señales de parada</source>
        <translation>impossible de surveiller les signaux d'arrêt</translation>
    </message>
    <message id="66134">
        <source>señal %1: parando</source>
        <translation>signal %1 : arrêt</translation>
    </message>
    <message id="66135">
        <source>el correo anterior todavía se está enviando; este se omite</source>
        <translation>le courrier précédent est encore en cours d'envoi ; celui-ci est sauté</translation>
    </message>
    <message id="66136">
        <source>envío cada %1 minuto(s) con %2</source>
        <translation>envoi toutes les %1 minute(s) avec %2</translation>
    </message>
    <message id="66140">
        <source>%1; guardada en %2 (legible solo por usted)</source>
        <translation>%1 ; enregistré dans %2 (lisible par vous seul)</translation>
    </message>
    <message id="66141">
        <source>no hay servidor de envío ni usuario en %1: escriba primero serveur= y utilisateur= en su sección [config]</source>
        <translation>aucun serveur d'envoi ni utilisateur n'est réglé dans %1 : écrivez d'abord serveur= et utilisateur= dans sa section [config]</translation>
    </message>
    <message id="66142">
        <source>guardada en el llavero como %1, pero la contraseña antigua no se pudo quitar del archivo: %2</source>
        <translation>enregistré dans le trousseau sous %1, mais l'ancien mot de passe n'a pas pu être retiré du fichier : %2</translation>
    </message>
    <message id="66143">
        <source>guardada en el llavero (servicio tolvane, clave %1)</source>
        <translation>enregistré dans le trousseau (service tolvane, clé %1)</translation>
    </message>
    <message id="66144">
        <source>Contraseña para %1: </source>
        <translation>Mot de passe pour %1 : </translation>
    </message>
    <message id="66145">
        <source>no se escribió ninguna contraseña: no se guardó nada</source>
        <translation>aucun mot de passe saisi : rien n'est enregistré</translation>
    </message>
    <message id="66146">
        <source>sin contraseña: %1, y ninguna en %2</source>
        <translation>pas de mot de passe : %1, et aucun dans %2</translation>
    </message>
    <message id="66150">
        <source>informe compuesto; enviándolo</source>
        <translation>rapport composé ; envoi en cours</translation>
    </message>
    <message id="66151">
        <source>el correo anterior todavía está en curso; este informe no se envió</source>
        <translation>le courrier précédent est encore en cours ; ce rapport n'a pas été envoyé</translation>
    </message>
    <message id="66152">
        <source>correo de prueba: %1</source>
        <translation>courrier de test : %1</translation>
    </message>
    <message id="66153">
        <source>aviso: %1</source>
        <translation>alerte : %1</translation>
    </message>
    <message id="66154">
        <source>no se encuentra el directorio de eMule «%1»</source>
        <translation>répertoire d'eMule « %1 » introuvable</translation>
    </message>
    <message id="66155">
        <source>%1 (%2 en %3)</source>
        <translation>%1 (%2 dans %3)</translation>
    </message>
    <message id="66156">
        <source>falló por ahora: el mismo correo sale de nuevo dentro de %1 %2, salvo que antes llegue un informe nuevo</source>
        <translation>échec pour l'instant : le même courrier repart dans %1 %2, sauf si un nouveau rapport arrive avant</translation>
    </message>
    <message id="66157">
        <source>un correo que falló por ahora sale de nuevo (intento %1)</source>
        <translation>un courrier en échec pour l'instant repart (essai %1)</translation>
    </message>
    <message id="66158">
        <source>no se puede crear la carpeta de los ajustes %1: %2</source>
        <translation>impossible de créer le dossier des réglages %1 : %2</translation>
    </message>
    <message id="66159">
        <source>el envío de correo está ocupado</source>
        <translation>l'envoi de courrier est occupé</translation>
    </message>
    <message id="66160">
        <source>no se puede quitar %1: %2</source>
        <translation>impossible de supprimer %1 : %2</translation>
    </message>
    <message id="66161">
        <source>no se puede escribir %1: %2</source>
        <translation>impossible d'écrire %1 : %2</translation>
    </message>
    <message id="66162">
        <source>falló por ahora: el mismo correo sale de nuevo dentro de %1 %2</source>
        <translation>échec pour l'instant : le même courrier repart dans %1 %2</translation>
    </message>
    <message id="66163">
        <source>esperando hasta %1 s a que termine el correo en curso</source>
        <translation>attente jusqu'à %1 s de la fin du courrier en cours</translation>
    </message>
    <message id="66166">
        <source>historial de descargas %1 no usado: %2</source>
        <translation>historique des téléchargements %1 non utilisé : %2</translation>
    </message>
    <message id="66167">
        <source>ninguno todavía (primer informe)</source>
        <translation>aucun pour l'instant (premier rapport)</translation>
    </message>
    <message id="66170">
        <source>conexión</source>
        <translation>connexion</translation>
    </message>
    <message id="66171">
        <source>la dirección del destinatario «%1» no tiene dominio</source>
        <translation>l'adresse du destinataire « %1 » n'a pas de domaine</translation>
    </message>
    <message id="66172">
        <source>no se conoce ningún servidor DNS (ninguna línea nameserver en /etc/resolv.conf)</source>
        <translation>aucun serveur DNS n'est connu (aucune ligne nameserver dans /etc/resolv.conf)</translation>
    </message>
    <message id="66173">
        <source>no hay de dónde sacar la contraseña del usuario %1</source>
        <translation>aucune source de mot de passe pour le compte %1</translation>
    </message>
    <message id="66174">
        <source>no hay contraseña guardada para el usuario %1 en %2</source>
        <translation>aucun mot de passe n'est enregistré pour le compte %1 sur %2</translation>
    </message>
    <message id="66175">
        <source>conexión con %1: %2</source>
        <translation>connexion à %1 : %2</translation>
    </message>
    <message id="66176">
        <source>parado antes de enviar el correo</source>
        <translation>arrêté avant l'envoi du courrier</translation>
    </message>
    <message id="66177">
        <source>sin respuesta (tiempo agotado)</source>
        <translation>pas de réponse (délai dépassé)</translation>
    </message>
    <message id="66178">
        <source>una respuesta malformada</source>
        <translation>une réponse mal formée</translation>
    </message>
    <message id="66179">
        <source>consulta DNS de %1 a %2: %3</source>
        <translation>requête DNS pour %1 à %2 : %3</translation>
    </message>
    <message id="66180">
        <source>%1 no acepta correo (registro MX nulo)</source>
        <translation>%1 n'accepte aucun courrier (enregistrement MX nul)</translation>
    </message>
    <message id="66181">
        <source>el dominio %1 no existe</source>
        <translation>le domaine %1 n'existe pas</translation>
    </message>
    <message id="66182">
        <source>el servidor DNS respondió el error %1 para %2</source>
        <translation>le serveur DNS a répondu l'erreur %1 pour %2</translation>
    </message>
    <message id="66183">
        <source>%1 en %2 falló: %3</source>
        <translation>%1 chez %2 a échoué : %3</translation>
    </message>
    <message id="66184">
        <source>enviado a %1</source>
        <translation>envoyé à %1</translation>
    </message>
    <message id="66185">
        <source>%1 no ofrece STARTTLS: no se envió nada (la seguridad STARTTLS lo exige; ¿es el puerto correcto?)</source>
        <translation>%1 ne propose pas STARTTLS : rien n'a été envoyé (la sécurité STARTTLS l'exige ; le port est-il le bon ?)</translation>
    </message>
    <message id="66300">
        <source>el llavero no tiene esa entrada</source>
        <translation>le trousseau n'a pas cette entrée</translation>
    </message>
    <message id="66301">
        <source>no hay ningún llavero accesible (%1)</source>
        <translation>aucun trousseau accessible (%1)</translation>
    </message>
    <message id="66302">
        <source>el llavero está bloqueado o negó el acceso (%1)</source>
        <translation>le trousseau est verrouillé ou a refusé l'accès (%1)</translation>
    </message>
    <message id="66303">
        <source>el llavero no respondió en %1 s</source>
        <translation>le trousseau n'a pas répondu en %1 s</translation>
    </message>
    <message id="66165">
        <source>no se puede crear la bandeja de salida %1: %2</source>
        <translation>impossible de créer la boîte d'envoi %1 : %2</translation>
    </message>
    <message id="66164">
        <source>correos que esperan en la bandeja de salida hasta el próximo inicio: %1</source>
        <translation>courriers en attente dans la boîte d'envoi jusqu'au prochain démarrage : %1</translation>
    </message>
    <message id="66200">
        <source>«%1» no es una dirección de correo utilizable: %2</source>
        <translation>« %1 » n'est pas une adresse e-mail utilisable : %2</translation>
    </message>
    <message id="66201">
        <source>La dirección del remitente «%1» no es utilizable: %2</source>
        <translation>L'adresse de l'expéditeur « %1 » est inutilisable : %2</translation>
    </message>
    <message id="66202">
        <source>La dirección del destinatario «%1» no es utilizable: %2</source>
        <translation>L'adresse du destinataire « %1 » est inutilisable : %2</translation>
    </message>
    <message id="66203">
        <source>no tiene un nombre de dominio cuyos servidores de correo se puedan buscar</source>
        <translation>elle n'a pas de nom de domaine dont on puisse chercher les serveurs de messagerie</translation>
    </message>
    <message id="66204">
        <source>contiene un carácter de control</source>
        <translation>elle contient un caractère de contrôle</translation>
    </message>
    <message id="66205">
        <source>«%1» inesperado después de una dirección</source>
        <translation>« %1 » inattendu après une adresse</translation>
    </message>
    <message id="66206">
        <source>no contiene ninguna dirección</source>
        <translation>elle ne contient aucune adresse</translation>
    </message>
    <message id="66207">
        <source>un comentario «(» no está cerrado</source>
        <translation>un commentaire « ( » n'est pas fermé</translation>
    </message>
    <message id="66208">
        <source>un nombre o una parte entre comillas («"») no está cerrado</source>
        <translation>un nom ou une partie entre guillemets (« " ») n'est pas fermé</translation>
    </message>
    <message id="66209">
        <source>una dirección «&lt;» no está cerrada con «&gt;»</source>
        <translation>une adresse « &lt; » n'est pas fermée par « &gt; »</translation>
    </message>
    <message id="66210">
        <source>falta una dirección</source>
        <translation>il manque une adresse</translation>
    </message>
    <message id="66211">
        <source>«%1» inesperado</source>
        <translation>« %1 » inattendu</translation>
    </message>
    <message id="66212">
        <source>«%1»: falta la arroba y el dominio</source>
        <translation>« %1 » : il manque l'arobase et le domaine</translation>
    </message>
    <message id="66213">
        <source>la dirección no tiene «@»</source>
        <translation>l'adresse n'a pas de « @ »</translation>
    </message>
    <message id="66214">
        <source>la dirección %1 contiene caracteres que no son ASCII y no se pueden enviar (solo el nombre puede tenerlos)</source>
        <translation>l'adresse %1 contient des caractères non ASCII, qui ne peuvent pas être envoyés (seul le nom peut en contenir)</translation>
    </message>
    <message id="66215">
        <source>el dominio %1 no es un nombre de máquina</source>
        <translation>le domaine %1 n'est pas un nom de machine</translation>
    </message>
    <message id="66216">
        <source>la dirección no tiene dominio después de «@»</source>
        <translation>l'adresse n'a pas de domaine après « @ »</translation>
    </message>
    <message id="66217">
        <source>el dominio tiene una etiqueta vacía</source>
        <translation>le domaine a une étiquette vide</translation>
    </message>
    <message id="66218">
        <source>un literal de dominio «[» no está cerrado</source>
        <translation>un littéral de domaine « [ » n'est pas fermé</translation>
    </message>
    <message id="66219">
        <source>el literal de dominio contiene «[», «\», un espacio o un carácter de control</source>
        <translation>le littéral de domaine contient « [ », « \ », une espace ou un caractère de contrôle</translation>
    </message>
    <message id="66220">
        <source>la parte antes de «@» no es una parte local válida</source>
        <translation>la partie avant « @ » n'est pas une partie locale valide</translation>
    </message>
    <message id="66221">
        <source>la dirección no tiene nada antes de «@»</source>
        <translation>l'adresse n'a rien avant « @ »</translation>
    </message>
    <message id="66222">
        <source>la parte antes de «@» termina en «.»</source>
        <translation>la partie avant « @ » se termine par « . »</translation>
    </message>
    <message id="66223">
        <source>contiene más de una</source>
        <translation>elle en contient plus d'une</translation>
    </message>
    <message id="67300">
        <source>la parte antes de «@» mezcla palabras entre comillas y sin ellas: escríbala toda entre comillas o toda sin ellas</source>
        <translation>la partie avant « @ » mêle des mots entre guillemets et sans guillemets : écrivez-la entièrement entre guillemets ou entièrement sans</translation>
    </message>
    <message id="66230">
        <source>%1: la clave %2 vale «%3»: %4</source>
        <translation>%1 : la clé %2 vaut « %3 » : %4</translation>
    </message>
    <message id="66231">
        <source>no es un nombre de máquina; ponga el puerto en la clave port</source>
        <translation>ce n'est pas un nom de machine ; mettez le port dans la clé port</translation>
    </message>
    <message id="66232">
        <source>no es un nombre de máquina ni una dirección</source>
        <translation>ce n'est ni un nom de machine ni une adresse</translation>
    </message>
    <message id="66233">
        <source>no es un modo de seguridad (starttls, tls o aucune)</source>
        <translation>ce n'est pas un mode de sécurité (starttls, tls ou aucune)</translation>
    </message>
    <message id="66234">
        <source>no es un número de puerto de 1 a 65535</source>
        <translation>ce n'est pas un numéro de port de 1 à 65535</translation>
    </message>
    <message id="66235">
        <source>con securite=aucune un inicio de sesión nunca se envía, porque iría sin cifrar (use starttls o tls, o deje utilisateur vacío)</source>
        <translation>avec securite=aucune, un identifiant n'est jamais envoyé, car il partirait sans chiffrement (utilisez starttls ou tls, ou laissez utilisateur vide)</translation>
    </message>
    <message id="66236">
        <source>el archivo no se puede leer: %1</source>
        <translation>le fichier est illisible : %1</translation>
    </message>
    <message id="66237">
        <source>el archivo no contiene ningún certificado PEM</source>
        <translation>le fichier ne contient aucun certificat PEM</translation>
    </message>
    <message id="66240">
        <source>el archivo no existe</source>
        <translation>le fichier n'existe pas</translation>
    </message>
    <message id="66238">
        <source>no es una huella SHA-256 (64 dígitos hexadecimales; se admiten los dos puntos)</source>
        <translation>ce n'est pas une empreinte SHA-256 (64 chiffres hexadécimaux ; les deux-points sont admis)</translation>
    </message>
    <message id="66239">
        <source>no es un nombre de dominio ni un literal de dirección ([192.0.2.1], [IPv6:2001:db8::1])</source>
        <translation>ce n'est ni un nom de domaine ni un littéral d'adresse ([192.0.2.1], [IPv6:2001:db8::1])</translation>
    </message>
    <message id="66250">
        <source>No se puede abrir la firma en línea %1: eMule no la ha escrito. %2, pero eMule (y aMule) solo leen sus ajustes al arrancar y los vuelven a escribir todos al cerrarse, así que un cambio hecho mientras funcionan se pierde. Cierre eMule, deje que pase el próximo ciclo y vuelva a abrir eMule (o active la firma en línea en las opciones de eMule).</source>
        <translation>Impossible d'ouvrir la signature en ligne %1 : eMule ne l'a pas écrite. %2, mais eMule (et aMule) ne lisent leurs réglages qu'au démarrage et les réécrivent tous à la fermeture : un changement fait pendant qu'ils tournent est perdu. Fermez eMule, laissez passer le prochain cycle, puis relancez eMule (ou activez la signature en ligne dans les options d'eMule).</translation>
    </message>
    <message id="66251">
        <source>La firma en línea se ha activado en %1</source>
        <translation>La signature en ligne a été activée dans %1</translation>
    </message>
    <message id="66252">
        <source>La firma en línea sigue desactivada en %1 (cada ciclo de envío la activa)</source>
        <translation>La signature en ligne est toujours désactivée dans %1 (chaque cycle d'envoi l'active)</translation>
    </message>
    <message id="66253">
        <source>No se puede abrir la firma en línea %1</source>
        <translation>Impossible d'ouvrir la signature en ligne %1</translation>
    </message>
    <message id="66254">
        <source>No se puede leer la firma en línea %1</source>
        <translation>Impossible de lire la signature en ligne %1</translation>
    </message>
    <message id="66255">
        <source>El directorio temporal %1 %2; sus descargas no figuran en el informe.</source>
        <translation>Le répertoire temporaire %1 %2 ; ses téléchargements ne figurent pas dans le rapport.</translation>
    </message>
    <message id="66256">
        <source>no existe</source>
        <translation>n'existe pas</translation>
    </message>
    <message id="66257">
        <source>no es accesible (%1)</source>
        <translation>est inaccessible (%1)</translation>
    </message>
    <message id="66258">
        <source>no es un directorio</source>
        <translation>n'est pas un répertoire</translation>
    </message>
    <message id="66259">
        <source>no se puede leer (%1)</source>
        <translation>est illisible (%1)</translation>
    </message>
    <message id="66260">
        <source>no se encuentra: %1</source>
        <translation>est introuvable : %1</translation>
    </message>
    <message id="66261">
        <source>ningún prefijo de Wine que contenga %1 asigna la unidad %2:</source>
        <translation>aucun préfixe Wine contenant %1 n'associe le lecteur %2:</translation>
    </message>
    <message id="66262">
        <source>%1; el correo se guarda solo en memoria</source>
        <translation>%1 ; le message est gardé en mémoire seulement</translation>
    </message>
    <message id="66263">
        <source>el archivo es de solo lectura</source>
        <translation>le fichier est en lecture seule</translation>
    </message>
    <message id="66264">
        <source>el archivo no se puede leer, y reescribirlo perdería lo que contiene</source>
        <translation>le fichier est illisible, et le réécrire perdrait son contenu</translation>
    </message>
    <message id="67306">
        <source>%1 no contiene ningún archivo de ajustes de eMule ni de aMule (preferences.ini, config/preferences.ini, amule.conf): no se escribe nada en él y el informe se hace con lo que se puede leer.</source>
        <translation>%1 ne contient aucun fichier de réglages d'eMule ni d'aMule (preferences.ini, config/preferences.ini, amule.conf) : rien n'y est écrit, et le rapport est fait de ce qui peut être lu.</translation>
    </message>
    <message id="67307">
        <source>%1 no es un archivo normal (es un directorio, una FIFO, un dispositivo o un socket): no se lee.</source>
        <translation>%1 n'est pas un fichier ordinaire (c'est un répertoire, une FIFO, un périphérique ou une socket) : il n'est pas lu.</translation>
    </message>
    <message id="67308">
        <source>%1 ocupa más de %2 MB, mucho más que unos ajustes de eMule: no se lee ni se escribe, y el informe se hace sin él.</source>
        <translation>%1 dépasse %2 Mo, bien plus que des réglages d'eMule : il n'est ni lu ni écrit, et le rapport est fait sans lui.</translation>
    </message>
    <message id="67309">
        <source>No se puede leer %1 (%2): no se escribe nada en él, y el informe se hace sin él.</source>
        <translation>Impossible de lire %1 (%2) : rien n'y est écrit, et le rapport est fait sans lui.</translation>
    </message>
    <message id="67310">
        <source>No se ha podido activar la firma en línea en %1: %2.</source>
        <translation>La signature en ligne n'a pas pu être activée dans %1 : %2.</translation>
    </message>
    <message id="67311">
        <source>eMule lo ha vuelto a guardar mientras se escribía; se intentará en el próximo ciclo</source>
        <translation>eMule l'a de nouveau enregistré pendant l'écriture ; le prochain cycle réessaiera</translation>
    </message>
    <message id="67312">
        <source>No se puede abrir la firma en línea %1: eMule no la ha escrito, y en %2 no hay ningún archivo de ajustes de eMule ni de aMule (preferences.ini, config/preferences.ini, amule.conf) en el que activarla. Compruebe que es el directorio de eMule o el de aMule, o active la firma en línea en las opciones de eMule.</source>
        <translation>Impossible d'ouvrir la signature en ligne %1 : eMule ne l'a pas écrite, et %2 ne contient aucun fichier de réglages d'eMule ni d'aMule (preferences.ini, config/preferences.ini, amule.conf) où l'activer. Vérifiez que c'est bien le répertoire d'eMule ou d'aMule, ou activez la signature en ligne dans les options d'eMule.</translation>
    </message>
    <message id="67313">
        <source>La firma en línea %1 no es un archivo normal (es un directorio, una FIFO, un dispositivo o un socket): no se lee.</source>
        <translation>La signature en ligne %1 n'est pas un fichier ordinaire (c'est un répertoire, une FIFO, un périphérique ou une socket) : elle n'est pas lue.</translation>
    </message>
    <message id="66265">
        <source>no se puede iniciar sesión en %1: el servidor no ofrece ni PLAIN ni LOGIN (ofrece: %2)</source>
        <translation>connexion impossible à %1 : le serveur ne propose ni PLAIN ni LOGIN (il propose : %2)</translation>
    </message>
    <message id="66266">
        <source>ningún método</source>
        <translation>aucune méthode</translation>
    </message>
    <message id="66267">
        <source>no se puede iniciar sesión en %1: la conexión no está cifrada</source>
        <translation>connexion impossible à %1 : la liaison n'est pas chiffrée</translation>
    </message>
    <message id="66268">
        <source>%1 guarda la contraseña (motdepasse), pero otros usuarios pueden leerlo, así que no se usa; hágalo privado con: chmod 600 %1</source>
        <translation>%1 contient le mot de passe (motdepasse), mais d'autres utilisateurs peuvent le lire : il n'est donc pas utilisé ; rendez-le privé avec : chmod 600 %1</translation>
    </message>
    <message id="66269">
        <source>la contraseña no se guardó: %1</source>
        <translation>le mot de passe n'a pas été enregistré : %1</translation>
    </message>
    <message id="67100">
        <source>bandeja de salida: se envían ahora %1 correo(s) de antes</source>
        <translation>boîte d'envoi : %1 courrier(s) d'avant partent maintenant</translation>
    </message>
    <message id="67101">
        <source>bandeja de salida: %1 no se puede leer; se guarda como .bad</source>
        <translation>boîte d'envoi : %1 est illisible ; gardé en .bad</translation>
    </message>
    <message id="67102">
        <source>bandeja de salida llena (%1 correos): se descarta el más antiguo, %2</source>
        <translation>boîte d'envoi pleine (%1 courriers) : le plus ancien est abandonné, %2</translation>
    </message>
    <message id="67103">
        <source>bandeja de salida: %1 tiene más de %2 días y ya no se envía</source>
        <translation>boîte d'envoi : %1 a plus de %2 jours et n'est plus envoyé</translation>
    </message>
    <message id="67104">
        <source>bandeja de salida: se borra %1, guardado como .bad hace más de %2 días</source>
        <translation>boîte d'envoi : %1 supprimé, gardé en .bad depuis plus de %2 jours</translation>
    </message>
    <message id="67105">
        <source>bandeja de salida: %1</source>
        <translation>boîte d'envoi : %1</translation>
    </message>
    <message id="67106">
        <source>El correo se descarta: no se volverá a intentar.</source>
        <translation>Le courrier est abandonné : il ne sera plus réessayé.</translation>
    </message>
    <message id="67107">
        <source>Informe del %1 a las %2</source>
        <translation>Rapport du %1 à %2</translation>
    </message>
    <message id="67108">
        <source>%1 acepta correos de hasta %3 bytes y este tiene %2, así que no se envía; un servidor que acepte correos más grandes sí podrá llevarlo</source>
        <translation>%1 accepte des courriers jusqu'à %3 octets et celui-ci en a %2 : il n'est pas envoyé ; un serveur qui accepte des courriers plus grands pourra le porter</translation>
    </message>
    <message id="67109">
        <source>el intento de envío no terminó en %1 %2</source>
        <translation>la tentative d'envoi ne s'est pas terminée en %1 %2</translation>
    </message>
    <message id="67600">
        <source>no es motdepasse ni oauth2</source>
        <translation>n'est ni motdepasse ni oauth2</translation>
    </message>
    <message id="67601">
        <source>no es microsoft, google ni autre</source>
        <translation>n'est ni microsoft, ni google, ni autre</translation>
    </message>
    <message id="67602">
        <source>con auth=oauth2 hace falta el identificador de cliente que usted registró en el proveedor (el README explica cómo obtenerlo)</source>
        <translation>avec auth=oauth2, il faut l'identifiant de client que vous avez enregistré chez le fournisseur (le README explique comment l'obtenir)</translation>
    </message>
    <message id="67603">
        <source>con auth=oauth2 hace falta la dirección de la cuenta</source>
        <translation>avec auth=oauth2, il faut l'adresse du compte</translation>
    </message>
    <message id="67604">
        <source>con oauth=autre hace falta el servidor de envío</source>
        <translation>avec oauth=autre, il faut le serveur d'envoi</translation>
    </message>
    <message id="67605">
        <source>con oauth=autre hacen falta oauth_jeton y oauth_autorisation u oauth_appareil</source>
        <translation>avec oauth=autre, il faut oauth_jeton et oauth_autorisation ou oauth_appareil</translation>
    </message>
    <message id="67606">
        <source>no es una dirección https://</source>
        <translation>n'est pas une adresse https://</translation>
    </message>
    <message id="67610">
        <source>la cuenta %1 no puede enviar: %2</source>
        <translation>le compte %1 ne peut pas envoyer : %2</translation>
    </message>
    <message id="67611">
        <source>ninguna cuenta está conectada</source>
        <translation>aucun compte n'est connecté</translation>
    </message>
    <message id="67612">
        <source>%1 ya no acepta la conexión guardada (%2)</source>
        <translation>%1 n'accepte plus la connexion enregistrée (%2)</translation>
    </message>
    <message id="67613">
        <source>Vuelva a conectar la cuenta con tolvane --sign-in; el correo espera en la bandeja de salida.</source>
        <translation>Reconnectez le compte avec tolvane --sign-in ; le courriel attend dans la boîte d'envoi.</translation>
    </message>
    <message id="67614">
        <source>Vuelva a conectar la cuenta con «Conectar con la cuenta…» en la hoja Servidor; el correo espera en la bandeja de salida.</source>
        <translation>Reconnectez le compte avec « Se connecter au compte… » dans l'onglet Serveur ; le courriel attend dans la boîte d'envoi.</translation>
    </message>
    <message id="67615">
        <source>no se pudo obtener el acceso de %1: %2</source>
        <translation>impossible d'obtenir l'accès auprès de %1 : %2</translation>
    </message>
    <message id="67616">
        <source>%1 rechazó la solicitud de acceso (%2)</source>
        <translation>%1 a refusé la demande d'accès (%2)</translation>
    </message>
    <message id="67617">
        <source>el nuevo token de renovación no se pudo guardar: %1</source>
        <translation>le nouveau jeton de renouvellement n'a pas pu être enregistré : %1</translation>
    </message>
    <message id="67618">
        <source>sin respuesta en %1 s</source>
        <translation>pas de réponse en %1 s</translation>
    </message>
    <message id="67619">
        <source>la respuesta no se entiende</source>
        <translation>la réponse est incompréhensible</translation>
    </message>
    <message id="67620">
        <source>El proveedor ya no acepta contraseñas para este uso: ponga auth=oauth2, oauth=microsoft o google y oauth_client= en config.ini y conecte la cuenta con tolvane --sign-in (el README explica cómo).</source>
        <translation>Le fournisseur n'accepte plus de mot de passe pour cet usage : mettez auth=oauth2, oauth=microsoft ou google et oauth_client= dans config.ini et connectez le compte avec tolvane --sign-in (le README explique comment).</translation>
    </message>
    <message id="67621">
        <source>El proveedor ya no acepta contraseñas para este uso: elija la cuenta en «Autenticación» y pulse «Conectar con la cuenta…» en la hoja Servidor.</source>
        <translation>Le fournisseur n'accepte plus de mot de passe pour cet usage : choisissez le compte dans « Authentification » et cliquez sur « Se connecter au compte… » dans l'onglet Serveur.</translation>
    </message>
    <message id="67622">
        <source>El servidor no aceptó el acceso de la cuenta: compruebe que utilisateur es la dirección de la cuenta conectada y que el permiso de envío está concedido, o vuelva a conectarla con tolvane --sign-in.</source>
        <translation>Le serveur n'a pas accepté l'accès du compte : vérifiez qu'utilisateur est l'adresse du compte connecté et que l'envoi est autorisé, ou reconnectez-le avec tolvane --sign-in.</translation>
    </message>
    <message id="67623">
        <source>El servidor no aceptó el acceso de la cuenta: compruebe que «Usuario» es la dirección de la cuenta conectada, o vuelva a conectarla con «Conectar con la cuenta…».</source>
        <translation>Le serveur n'a pas accepté l'accès du compte : vérifiez que « Utilisateur » est l'adresse du compte connecté, ou reconnectez-le avec « Se connecter au compte… ».</translation>
    </message>
    <message id="67624">
        <source>no se puede iniciar sesión en %1 con la cuenta: el servidor no ofrece ni XOAUTH2 ni OAUTHBEARER (ofrece: %2)</source>
        <translation>impossible de se connecter à %1 avec le compte : le serveur ne propose ni XOAUTH2 ni OAUTHBEARER (il propose : %2)</translation>
    </message>
    <message id="67630">
        <source>Para conectar %1, abra %2 en cualquier navegador e introduzca el código %3 (vale %4 minutos).</source>
        <translation>Pour connecter %1, ouvrez %2 dans n'importe quel navigateur et saisissez le code %3 (valable %4 minutes).</translation>
    </message>
    <message id="67632">
        <source>Esperando la autorización…</source>
        <translation>En attente de l'autorisation…</translation>
    </message>
    <message id="67633">
        <source>Para conectar %1, abra esta dirección en un navegador de esta máquina (desde otra, conéctese antes con ssh -L %2:127.0.0.1:%2):
%3</source>
        <translation>Pour connecter %1, ouvrez cette adresse dans un navigateur de cette machine (depuis une autre, connectez-vous d'abord avec ssh -L %2:127.0.0.1:%2) :
%3</translation>
    </message>
    <message id="67634">
        <source>Cuenta %1 conectada; la conexión se guardó en %2.</source>
        <translation>Compte %1 connecté ; la connexion est enregistrée dans %2.</translation>
    </message>
    <message id="67635">
        <source>la autorización fue denegada</source>
        <translation>l'autorisation a été refusée</translation>
    </message>
    <message id="67636">
        <source>el código caducó antes de la autorización; vuelva a empezar</source>
        <translation>le code a expiré avant l'autorisation ; recommencez</translation>
    </message>
    <message id="67637">
        <source>la cuenta no se conectó: %1</source>
        <translation>le compte n'a pas été connecté : %1</translation>
    </message>
    <message id="67638">
        <source>--sign-in necesita auth=oauth2 y oauth= en %1</source>
        <translation>--sign-in nécessite auth=oauth2 et oauth= dans %1</translation>
    </message>
    <message id="67639">
        <source>ninguna respuesta llegó del navegador en %1 minutos</source>
        <translation>aucune réponse n'est venue du navigateur en %1 minutes</translation>
    </message>
    <message id="67640">
        <source>Tolvane: la cuenta está conectada. Puede cerrar esta página.</source>
        <translation>Tolvane : le compte est connecté. Vous pouvez fermer cette page.</translation>
    </message>
    <message id="67641">
        <source>Tolvane: la cuenta no se conectó (%1). Puede cerrar esta página.</source>
        <translation>Tolvane : le compte n'a pas été connecté (%1). Vous pouvez fermer cette page.</translation>
    </message>
    <message id="67642">
        <source>el proveedor no dio ningún token de renovación (¿falta offline_access en oauth_portee?)</source>
        <translation>le fournisseur n'a donné aucun jeton de renouvellement (offline_access manque-t-il dans oauth_portee ?)</translation>
    </message>
    <message id="67643">
        <source>el llavero (%1)</source>
        <translation>le trousseau (%1)</translation>
    </message>
    <message id="67644">
        <source>%1, legible solo por usted, porque el llavero no sirvió: %2</source>
        <translation>%1, lisible par vous seul, car le trousseau n'a pas pu servir : %2</translation>
    </message>
    <message id="67645">
        <source>la conexión se canceló</source>
        <translation>la connexion a été annulée</translation>
    </message>
    <message id="67646">
        <source>no se pudo esperar la respuesta del navegador: %1</source>
        <translation>impossible d'attendre la réponse du navigateur : %1</translation>
    </message>
    <message id="67647">
        <source>la respuesta del navegador no es la de esta conexión</source>
        <translation>la réponse du navigateur n'est pas celle de cette connexion</translation>
    </message>
    <message id="67650">
        <source>Autenticación:</source>
        <translation>Authentification :</translation>
    </message>
    <message id="67651">
        <source>Contraseña</source>
        <translation>Mot de passe</translation>
    </message>
    <message id="67652">
        <source>Cuenta Microsoft</source>
        <translation>Compte Microsoft</translation>
    </message>
    <message id="67653">
        <source>Cuenta Google</source>
        <translation>Compte Google</translation>
    </message>
    <message id="67654">
        <source>OAuth 2</source>
        <translation>OAuth 2</translation>
    </message>
    <message id="67655">
        <source>Id. de cliente:</source>
        <translation>Id. de client :</translation>
    </message>
    <message id="67656">
        <source>Conectar con la cuenta…</source>
        <translation>Se connecter au compte…</translation>
    </message>
    <message id="67657">
        <source>Cancelar</source>
        <translation>Annuler</translation>
    </message>
    <message id="67658">
        <source>Conectado como %1</source>
        <translation>Connecté en tant que %1</translation>
    </message>
    <message id="67659">
        <source>Complete la conexión en el navegador…</source>
        <translation>Terminez la connexion dans le navigateur…</translation>
    </message>
    <message id="67661">
        <source>Secreto de cliente:</source>
        <translation>Secret du client :</translation>
    </message>
    <message id="67670">
        <source>
Cuentas sin contraseña (OAuth 2: Outlook.com, Microsoft 365, Gmail; véase el README):
  auth=MODO           motdepasse (por defecto) u oauth2
  oauth=PROVEEDOR     microsoft, google o autre; da serveur, port, securite y las
                      direcciones siguientes (cada clave puesta gana)
  oauth_client=ID     el identificador de cliente que usted registró en el proveedor
  oauth_secret=TEXTO  el «secreto» de un cliente de escritorio de Google
  oauth_autorisation=URL  oauth_jeton=URL  oauth_appareil=URL  oauth_portee=PERMISOS
                      para autre: la autorización, los tokens, el código de aparato, los
                      permisos pedidos
</source>
        <translation>
Comptes sans mot de passe (OAuth 2 : Outlook.com, Microsoft 365, Gmail ; voir le README) :
  auth=MODE           motdepasse (par défaut) ou oauth2
  oauth=FOURNISSEUR   microsoft, google ou autre ; donne serveur, port, securite et les
                      adresses ci-dessous (chaque clé renseignée l'emporte)
  oauth_client=ID     l'identifiant de client que vous avez enregistré chez le fournisseur
  oauth_secret=TEXTE  le « secret » d'un client de bureau Google
  oauth_autorisation=URL  oauth_jeton=URL  oauth_appareil=URL  oauth_portee=PORTÉES
                      pour autre : l'autorisation, les jetons, le code d'appareil, les
                      portées demandées
</translation>
    </message>
    <message id="67671">
        <source>  --sign-in           conecta la cuenta de utilisateur: con un código que se introduce en
                      un navegador (Microsoft, oauth_appareil), o con una dirección que se
                      abre en un navegador de esta máquina (Google); guarda la conexión en el
                      llavero, o en config.ini legible solo por usted si no hay llavero
</source>
        <translation>  --sign-in           connecte le compte d'utilisateur : avec un code saisi dans un
                      navigateur (Microsoft, oauth_appareil), ou avec une adresse ouverte
                      dans un navigateur de cette machine (Google) ; garde la connexion dans
                      le trousseau, ou dans config.ini lisible par vous seul sans trousseau
</translation>
    </message>
    <message id="68000">
        <source>
En Windows, en lugar de lo anterior: config.ini junto a tolvane.exe si existe ahí, si
no %APPDATA%\Tolvane\config.ini; la bandeja de salida y el historial en
%LOCALAPPDATA%\Tolvane\; la contraseña y la conexión en el Administrador de
credenciales de Windows; los servidores DNS, los del sistema. Ctrl+C, Ctrl+Break, cerrar
la consola y el fin de la sesión paran como SIGTERM.
</source>
        <translation>
Sous Windows, au lieu de ce qui précède : config.ini à côté de tolvane.exe s'il y en a un,
sinon %APPDATA%\Tolvane\config.ini ; la boîte d'envoi et l'historique dans
%LOCALAPPDATA%\Tolvane\ ; le mot de passe et la connexion dans le Gestionnaire
d'identification de Windows ; les serveurs DNS, ceux du système. Ctrl+C, Ctrl+Break, la
fermeture de la console et la fin de la session arrêtent comme SIGTERM.
</translation>
    </message>
    <message id="67000">
        <source>otro programa (proceso %2) ya consulta o envía con %1</source>
        <translation>un autre programme (processus %2) interroge ou envoie déjà avec %1</translation>
    </message>
    <message id="67001">
        <source>%1; este termina (estado de salida 3)</source>
        <translation>%1 ; celui-ci s'arrête (code de sortie 3)</translation>
    </message>
    <message id="67002">
        <source>Tolvane ya está abierto con %1: su ventana pasa al frente</source>
        <translation>Tolvane est déjà ouvert avec %1 : sa fenêtre passe au premier plan</translation>
    </message>
    <message id="67003">
        <source>%1: esta ventana no se abre mientras ese programa corre</source>
        <translation>%1 : cette fenêtre ne s'ouvre pas tant que ce programme tourne</translation>
    </message>
    <message id="67004">
        <source>la ventana de Tolvane abierta con %1 no respondió</source>
        <translation>la fenêtre de Tolvane ouverte avec %1 n'a pas répondu</translation>
    </message>
    <message id="67005">
        <source>no se puede crear %1 (%2): no se comprueba si otro programa consulta con estos ajustes</source>
        <translation>impossible de créer %1 (%2) : rien ne vérifie si un autre programme interroge avec ces réglages</translation>
    </message>
    <message id="67010">
        <source>%2 cambió: rige desde este ciclo (%1)</source>
        <translation>%2 a changé : en vigueur dès ce cycle (%1)</translation>
    </message>
    <message id="67401">
        <source>%1 de %2</source>
        <translation>%1 sur %2</translation>
    </message>
    <message id="67402">
        <source>En espera</source>
        <translation>En attente</translation>
    </message>
    <message id="67403">
        <source>sin fuentes completas desde hace %1</source>
        <translation>sans source complète depuis %1</translation>
    </message>
    <message id="67404">
        <source>sin fuentes completas</source>
        <translation>sans source complète</translation>
    </message>
    <message id="67406">
        <source>%1 mes|%1 meses</source>
        <translation>%1 mois|%1 mois</translation>
    </message>
    <message id="67408">
        <source>%1 año|%1 años</source>
        <translation>%1 an|%1 ans</translation>
    </message>
    <message id="67409">
        <source>%1 h</source>
        <translation>%1 h</translation>
    </message>
    <message id="67410">
        <source>eMule no actualiza su estado desde hace %1 (a las %2: %3)</source>
        <translation>eMule ne met plus son état à jour depuis %1 (à %2 : %3)</translation>
    </message>
    <message id="67411">
        <source>conectado a %1</source>
        <translation>connecté à %1</translation>
    </message>
    <message id="67413">
        <source>y %1 descarga más|y %1 descargas más</source>
        <translation>et %1 autre téléchargement|et %1 autres téléchargements</translation>
    </message>
    <message id="67414">
        <source>%1 de %2 descargando</source>
        <translation>%1 sur %2 en cours</translation>
    </message>
    <message id="67416">
        <source>%1 completada|%1 completadas</source>
        <translation>%1 terminé|%1 terminés</translation>
    </message>
    <message id="67417">
        <source>sin descargas</source>
        <translation>aucun téléchargement</translation>
    </message>
    <message id="67419">
        <source>Su estadística (correo de prueba)</source>
        <translation>Vos statistiques (message d'essai)</translation>
    </message>
    <message id="67420">
        <source>Correo de prueba: así llegarán sus informes.</source>
        <translation>Message d'essai : vos rapports arriveront ainsi.</translation>
    </message>
    <message id="67421">
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message id="67423">
        <source>%1: %2</source>
        <translation>%1 : %2</translation>
    </message>
</context>
</TS>
