-- The prepared Vellumark database. Run inside the target database (no CREATE DATABASE here,
-- so the same script builds the bundled database, a site's database and each test's database).
-- Every column the client reads is NOT NULL with a default: a NULL would stop the reading handler.
-- TEXT and BLOB defaults are written as expressions, DEFAULT (''): MySQL 8 refuses a literal there.

CREATE TABLE users (
  UserName        VARCHAR(64)  NOT NULL,
  password        VARCHAR(255) NOT NULL DEFAULT '',
  FirstName       VARCHAR(100) NOT NULL DEFAULT '',
  LastName        VARCHAR(100) NOT NULL DEFAULT '',
  email           VARCHAR(255) NOT NULL DEFAULT '',
  Position        VARCHAR(100) NOT NULL DEFAULT '',
  Role            VARCHAR(16)  NOT NULL DEFAULT 'USER',
  Created         DATETIME     NOT NULL DEFAULT CURRENT_TIMESTAMP,
  lastPollRequest DATETIME     NULL DEFAULT NULL,
  PRIMARY KEY (UserName),
  KEY users_poll (lastPollRequest)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE projects (
  ProjectID      INT          NOT NULL AUTO_INCREMENT,
  ProjectName    VARCHAR(255) NOT NULL DEFAULT '',
  Description    MEDIUMTEXT   NOT NULL DEFAULT (''),
  createdate     DATETIME     NOT NULL DEFAULT CURRENT_TIMESTAMP,
  ProjectManager VARCHAR(64)  NOT NULL DEFAULT '',
  PRIMARY KEY (ProjectID),
  -- Two workstations creating the same name at once, even on two nodes of a cluster, make one project.
  UNIQUE KEY projects_name (ProjectName)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE projectmembers (
  MemberID  INT         NOT NULL AUTO_INCREMENT,
  UserName  VARCHAR(64) NOT NULL DEFAULT '',
  ProjectID INT         NOT NULL DEFAULT 0,
  PRIMARY KEY (MemberID),
  KEY members_project (ProjectID, UserName),
  KEY members_user (UserName, ProjectID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE catagories (
  CatagoryID   INT          NOT NULL AUTO_INCREMENT,
  ProjectID    INT          NOT NULL DEFAULT 0,
  CatagoryName VARCHAR(255) NOT NULL DEFAULT '',
  Description  TEXT         NOT NULL DEFAULT (''),
  PRIMARY KEY (CatagoryID),
  KEY catagories_project (ProjectID, CatagoryName)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE requirements (
  RequirementID   INT          NOT NULL AUTO_INCREMENT,
  hash            INT          NOT NULL DEFAULT 0,
  Level           INT          NOT NULL DEFAULT 2,
  ParentID        INT          NOT NULL DEFAULT 0,
  RequirementName VARCHAR(255) NOT NULL DEFAULT '',
  Created         DATETIME     NOT NULL DEFAULT CURRENT_TIMESTAMP,
  Owner           VARCHAR(64)  NOT NULL DEFAULT '',
  modified        DATETIME     NOT NULL DEFAULT CURRENT_TIMESTAMP,
  modifiedBy      VARCHAR(64)  NOT NULL DEFAULT '',
  -- The last save of the body (creation counts as one): History and the overwrite notice name it.
  BodySaved       DATETIME     NOT NULL DEFAULT CURRENT_TIMESTAMP,
  BodySavedBy     VARCHAR(64)  NOT NULL DEFAULT '',
  Version         DECIMAL(6,1) NOT NULL DEFAULT 1.0,
  Status          VARCHAR(32)  NOT NULL DEFAULT 'Submitted',
  Priority        VARCHAR(32)  NOT NULL DEFAULT 'Unassigned',
  Messages        INT          NOT NULL DEFAULT 0,
  Attachments     INT          NOT NULL DEFAULT 0,
  PRIMARY KEY (RequirementID),
  KEY requirements_children (ParentID, Level, RequirementName),
  KEY requirements_lookup (RequirementName, hash)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE req_objects (
  ObjectID      INT      NOT NULL AUTO_INCREMENT,
  RequirementID INT      NOT NULL DEFAULT 0,
  Document      LONGBLOB NOT NULL DEFAULT (''),
  PRIMARY KEY (ObjectID),
  KEY req_objects_requirement (RequirementID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE req_messages (
  msgID         INT          NOT NULL AUTO_INCREMENT,
  Subject       VARCHAR(255) NOT NULL DEFAULT '',
  Name          VARCHAR(64)  NOT NULL DEFAULT '',
  msg           MEDIUMTEXT   NOT NULL DEFAULT (''),
  created       DATETIME     NOT NULL DEFAULT CURRENT_TIMESTAMP,
  RequirementID INT          NOT NULL DEFAULT 0,
  hash          INT          NOT NULL DEFAULT 0,
  ParentID      INT          NOT NULL DEFAULT 0,
  ProjectID     INT          NOT NULL DEFAULT 0,
  PRIMARY KEY (msgID),
  KEY req_messages_requirement (RequirementID, ParentID),
  KEY req_messages_lookup (Subject, hash),
  KEY req_messages_project (ProjectID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE msg_state (
  StateID       INT         NOT NULL AUTO_INCREMENT,
  RequirementID INT         NOT NULL DEFAULT 0,
  msgID         INT         NOT NULL DEFAULT 0,
  username      VARCHAR(64) NOT NULL DEFAULT '',
  state         INT         NOT NULL DEFAULT 1,
  PRIMARY KEY (StateID),
  KEY msg_state_message (msgID, username),
  KEY msg_state_user (username, state),
  KEY msg_state_requirement (RequirementID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE attachments (
  AttachID      INT         NOT NULL AUTO_INCREMENT,
  RequirementID INT         NOT NULL DEFAULT 0,
  Link          TEXT        NOT NULL DEFAULT (''),
  Description   TEXT        NOT NULL DEFAULT (''),
  Owner         VARCHAR(64) NOT NULL DEFAULT '',
  Created       DATE        NOT NULL DEFAULT (CURRENT_DATE),
  FileType      INT         NOT NULL DEFAULT 0,
  PRIMARY KEY (AttachID),
  KEY attachments_requirement (RequirementID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE activity_log (
  LogID      INT         NOT NULL AUTO_INCREMENT,
  Note       VARCHAR(32) NOT NULL DEFAULT '',
  ModifiedBy VARCHAR(64) NOT NULL DEFAULT '',
  ModifyDate DATETIME    NOT NULL DEFAULT CURRENT_TIMESTAMP,
  ProjectID  INT         NOT NULL DEFAULT 0,
  CatagoryID INT         NOT NULL DEFAULT 0,
  DocumentID INT         NOT NULL DEFAULT 0,
  msgID      INT         NOT NULL DEFAULT 0,
  PRIMARY KEY (LogID),
  KEY activity_recent (Note, ModifyDate),
  KEY activity_project (ProjectID),
  KEY activity_document (DocumentID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE global_settings (
  SettingsID  INT          NOT NULL AUTO_INCREMENT,
  commondir   VARCHAR(255) NOT NULL DEFAULT '',
  attachments VARCHAR(255) NOT NULL DEFAULT '',
  documents   VARCHAR(255) NOT NULL DEFAULT '',
  SaveAsFiles INT          NOT NULL DEFAULT 0,
  PRIMARY KEY (SettingsID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Earlier versions of document bodies, written by the save that replaces them: the body, its topic,
-- who saved it and when. BodySize lets the history list be shown without reading any body. Where
-- bodies are kept as files, the body of a version is a file beside them (AsFile 1, Document empty).
CREATE TABLE req_history (
  HistoryID       INT          NOT NULL AUTO_INCREMENT,
  RequirementID   INT          NOT NULL DEFAULT 0,
  RequirementName VARCHAR(255) NOT NULL DEFAULT '',
  SavedBy         VARCHAR(64)  NOT NULL DEFAULT '',
  Saved           DATETIME     NOT NULL DEFAULT CURRENT_TIMESTAMP,
  BodySize        INT          NOT NULL DEFAULT 0,
  AsFile          TINYINT      NOT NULL DEFAULT 0,
  Document        LONGBLOB     NOT NULL DEFAULT (''),
  PRIMARY KEY (HistoryID),
  KEY req_history_requirement (RequirementID, HistoryID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The document each running client shows, stamped at each load and presence tick: one row per
-- client program, so two workstations of one user count apart.
CREATE TABLE open_documents (
  ClientKey     VARCHAR(40) NOT NULL,
  UserName      VARCHAR(64) NOT NULL DEFAULT '',
  RequirementID INT         NOT NULL DEFAULT 0,
  Seen          DATETIME    NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (ClientKey),
  KEY open_documents_requirement (RequirementID, Seen)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The search index, written in the same transaction as the rows it follows. One row per searchable
-- thing (Kind 1 document, 2 message, 3 category, 4 project): its title, the compressed token stream
-- that phrases are checked in and, for a document, its compressed plain text for snippets. Stamp is
-- the document's `modified` when it was indexed, so a document changed by other tools shows as behind.
-- Version is new at every write: a workstation that wrote the entry knows whether it still holds that.
CREATE TABLE search_entries (
  Kind       TINYINT      NOT NULL,
  ItemID     INT          NOT NULL,
  ProjectID  INT          NOT NULL DEFAULT 0,
  DocumentID INT          NOT NULL DEFAULT 0,
  Title      VARCHAR(255) NOT NULL DEFAULT '',
  Stamp      DATETIME     NOT NULL DEFAULT CURRENT_TIMESTAMP,
  Version    BIGINT       NOT NULL DEFAULT 0,
  Tokens     MEDIUMBLOB   NOT NULL DEFAULT (''),
  Body       MEDIUMBLOB   NOT NULL DEFAULT (''),
  PRIMARY KEY (Kind, ItemID),
  KEY search_entries_project (ProjectID),
  KEY search_entries_document (DocumentID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- For each term, the things that contain it, per block of 1,024 keys: Items holds a seven-byte record
-- per thing of the block (its place in the block, how often and whether in its title, its project).
-- Terms that begin with a space name the slots of word pairs: three-byte records (the thing and a
-- hash of the pair), up to eight per thing.
CREATE TABLE search_postings (
  Term   VARCHAR(60)    CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  Kind   TINYINT        NOT NULL,
  Bucket INT            NOT NULL,
  Items  VARBINARY(24576) NOT NULL DEFAULT '',
  PRIMARY KEY (Term, Kind, Bucket)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
