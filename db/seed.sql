-- Initial rows of the prepared database. The placeholders are filled by scripts/create-database.sh
-- (and by the test fixture): {{ADMIN_PASSWORD_HASH}} is the Argon2id hash of the initial ADMIN
-- password, {{SHARED_DIR}} the folder that holds the site's shared file areas.

INSERT INTO users (UserName, password, FirstName, LastName, Role)
  VALUES ('ADMIN', '{{ADMIN_PASSWORD_HASH}}', 'Site', 'Administrator', 'ADMIN');

INSERT INTO global_settings (commondir, attachments, documents, SaveAsFiles)
  VALUES ('{{SHARED_DIR}}/common', '{{SHARED_DIR}}/attachments', '{{SHARED_DIR}}/documents', 0);
